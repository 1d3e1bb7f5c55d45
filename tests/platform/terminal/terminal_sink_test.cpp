#include "platform/terminal/terminal_sink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/console/text_screen.h"
#include "platform/terminal/terminal_guard.h"
#include "platform/terminal/terminal_keyboard.h"
#include "support/fakes.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"
#include "support/tmux_pane.h"

namespace {

TEST(StartRow, CursorRowMapsIntoTheBottomRows) {
  struct Case {
    int cursorRow;
    int height;
    int startRow;
  };
  const Case cases[] = {
      {1, 25, 1},   {25, 25, 25}, {12, 25, 12},  // the model is the whole terminal
      {50, 50, 25}, {30, 50, 5},  {10, 50, 1},   // taller: the cursor above the area
      {10, 10, 25}, {1, 10, 16},                 // shorter: the top rows are off-screen
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qv::StartRowFor(c.cursorRow, c.height), c.startRow)
        << c.cursorRow << " of " << c.height;
  }
}

// A terminal on a pseudo-terminal: the sink writes to the slave, the test
// reads what it sent from the master and answers its cursor query.
class TerminalSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(pty_.slave(), 0);
    Resize(80, 30);
  }
  void TearDown() override {
    screen_.SetSink(nullptr);
    sink_.reset();
  }
  void Resize(int width, int height) const { pty_.Resize(width, height); }
  // Starts the sink with the cursor reported on `row`, `column`.
  void Start(int row, int column, bool color = true, bool writeBehind = false) {
    termios modes{};
    tcgetattr(slave_, &modes);
    cfmakeraw(&modes);  // so the answer typed in advance is not echoed
    tcsetattr(slave_, TCSANOW, &modes);
    const std::string reply = "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "R";
    pty_.Type(reply);
    qv::TerminalSink::Setup setup;
    setup.outputFd = slave_;
    setup.replyFd = slave_;
    setup.color = color;
    setup.writeBehind = writeBehind;
    sink_ = std::make_unique<qv::TerminalSink>(setup, clock_,
                                               std::make_shared<qv::TerminalGuard>(slave_));
    screen_.SetSink(sink_.get());
    screen_.SetCursor(sink_->StartRow(), 1);
  }
  std::string Sent() const { return pty_.Sent(); }
  void Later() { clock_.Delay(0.05); }  // past the frame interval

  qvtest::PtyPair pty_;
  const int slave_ = pty_.slave();
  qvtest::VirtualClock clock_;
  std::unique_ptr<qv::TerminalSink> sink_;
  qv::TextScreen screen_;
};

TEST_F(TerminalSinkTest, StartsWhereTheShellLeftTheCursorAndSparesTheRowsAbove) {
  Resize(80, 25);
  Start(5, 1);
  EXPECT_EQ(sink_->StartRow(), 5);
  EXPECT_EQ(Sent(), "\x1b[6n");
  Later();
  screen_.SetCursor(5, 1);
  screen_.WriteText("hello");
  sink_->BeforeKeyWait(screen_);
  std::string sent = Sent();
  EXPECT_NE(sent.find("hello"), std::string::npos);
  EXPECT_EQ(sent.find('\n'), std::string::npos);  // rows 1-4 keep the user's text

  // Drawing on a row of the user's text first scrolls those four rows into
  // the scrollback; then the area is drawn again from the model.
  Later();
  screen_.SetCursor(1, 10);
  screen_.WriteText("bar");
  sink_->BeforeKeyWait(screen_);
  sent = Sent();
  const size_t feeds = sent.find("\x1b[25H\n");
  ASSERT_NE(feeds, std::string::npos) << sent;
  EXPECT_EQ(std::count(sent.begin(), sent.end(), '\n'), 4);
  EXPECT_GT(sent.find("bar"), feeds);
  EXPECT_GT(sent.find("hello"), feeds);  // moved up with the scroll: drawn again
}

// Taller than the model: the rows start at the shell's cursor, with the
// shell's top lines scrolled away only as far as the 25 rows need.
TEST_F(TerminalSinkTest, TallTerminalStartsAtTheCursor) {
  Start(10, 1);  // 30 rows: 4 lines scroll away, model row 1 is terminal row 6
  EXPECT_EQ(sink_->StartRow(), 1);
  EXPECT_EQ(Sent(), "\x1b[6n\x1b[30;1H\n\n\n\n");
  Later();
  screen_.WriteText("hello");
  sink_->BeforeKeyWait(screen_);
  const std::string sent = Sent();
  EXPECT_LT(sent.find("\x1b[6H"), sent.find("hello")) << sent;  // terminal row 6
  EXPECT_EQ(sent.find('\n'), std::string::npos) << sent;
}

TEST_F(TerminalSinkTest, UnfinishedShellLineIsLeftAlone) {
  Resize(80, 25);
  Start(25, 7);
  EXPECT_EQ(Sent(), "\x1b[6n\r\n");
  EXPECT_EQ(sink_->StartRow(), 25);
}

TEST_F(TerminalSinkTest, ScrollsTheTerminalWithTheModel) {
  Resize(80, 25);
  Start(25, 1);
  ASSERT_EQ(sink_->StartRow(), 25);
  Later();
  screen_.WriteText("line one");
  screen_.NewLine();  // scrolls: the terminal gets a line feed at its bottom
  Later();
  screen_.WriteText("line two");
  sink_->BeforeKeyWait(screen_);
  const std::string sent = Sent();
  const size_t feed = sent.find("\r\n");  // the cursor is on the bottom row
  ASSERT_NE(feed, std::string::npos) << sent;
  EXPECT_LT(sent.find("line one"), feed);
  // What scrolled up is where the terminal has it already: not sent again.
  EXPECT_EQ(sent.find("line one", feed), std::string::npos);
  EXPECT_NE(sent.find("line two", feed), std::string::npos);
}

TEST_F(TerminalSinkTest, RedrawsAreLimitedButWaitsShowEverything) {
  Start(30, 1);
  Later();
  screen_.WriteText("A");
  EXPECT_NE(Sent().find('A'), std::string::npos);
  screen_.WriteText("B");  // too soon after the last frame
  EXPECT_EQ(Sent(), "");
  sink_->BeforeKeyWait(screen_);
  EXPECT_NE(Sent().find('B'), std::string::npos);
  screen_.WriteText("C");
  Later();
  screen_.WriteText("D");
  const std::string sent = Sent();
  EXPECT_NE(sent.find("CD"), std::string::npos) << sent;
}

TEST_F(TerminalSinkTest, WindowLivesOnTheAlternateScreen) {
  Start(30, 1);
  screen_.WriteText("plain");
  screen_.NewLine();
  sink_->BeforeKeyWait(screen_);
  Sent();
  const std::vector<uint8_t> saved = screen_.SaveCells();
  const int savedRow = screen_.CursorRow();
  sink_->EnterWindow(screen_);
  screen_.SetColor(7, 1);
  screen_.ClearScreen();
  screen_.WriteText("window");
  sink_->BeforeKeyWait(screen_);
  std::string sent = Sent();
  EXPECT_EQ(sent.find("\x1b[0m\x1b[?1049h"), 0u) << sent;
  EXPECT_NE(sent.find("window"), std::string::npos);
  screen_.RestoreCells(saved);
  screen_.SetCursor(savedRow, 1);
  sink_->LeaveWindow(screen_);
  sent = Sent();
  EXPECT_EQ(sent.find("\x1b[0m\x1b[?1049l"), 0u) << sent;
  // The normal screen still shows the plain rows: nothing to draw there.
  EXPECT_EQ(sent.find("plain"), std::string::npos);
  EXPECT_EQ(sent.find("\x1b[?7l"), std::string::npos);
}

// After a resize nothing the terminal showed can be trusted: the next frame
// draws every row again, the window on a cleared alternate screen.
TEST_F(TerminalSinkTest, ResizeRedrawsEverything) {
  for (const bool window : {false, true}) {
    SCOPED_TRACE(window ? "window" : "plain");
    Start(30, 1);
    if (window) sink_->EnterWindow(screen_);
    screen_.SetCursor(3, 1);
    screen_.WriteText("steady text");
    sink_->BeforeKeyWait(screen_);
    Sent();
    sink_->BeforeKeyWait(screen_);
    EXPECT_EQ(Sent().find("steady text"), std::string::npos);  // nothing changed: nothing sent
    Resize(100, 40);
    raise(SIGWINCH);
    sink_->BeforeKeyWait(screen_);
    const std::string sent = Sent();
    EXPECT_NE(sent.find("steady text"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("\x1b[0m\x1b[2J") != std::string::npos, window) << sent;
    screen_.SetSink(nullptr);
    sink_.reset();
    screen_ = qv::TextScreen();
    Resize(80, 30);
  }
}

TEST_F(TerminalSinkTest, FinishGivesTheTerminalBack) {
  termios before{};
  tcgetattr(slave_, &before);
  Start(30, 1);
  tcgetattr(slave_, &before);  // the modes the test set are the ones to restore
  screen_.ShowCursor(false);
  screen_.WriteText("last words");
  sink_->Finish(screen_);
  const std::string sent = Sent();
  const std::string tail = "\x1b[6;1H\r\n\x1b[0m\x1b[?7h\x1b[?25h";  // below the first row
  ASSERT_GE(sent.size(), tail.size());
  EXPECT_EQ(sent.substr(sent.size() - tail.size()), tail) << sent;
  termios after{};
  tcgetattr(slave_, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

// The frames carry their own carriage returns, so while the sink holds the
// terminal its output goes out unprocessed (one piece per frame for the
// driver instead of one per line); the keyboard, set up after the sink,
// keeps it so. A terminal that is not the output keeps its processing, and
// every mode comes back at the end. Ptys start with OPOST and ONLCR, as a
// shell's terminal has them.
TEST(TerminalSinkModes, OutputUnprocessedWhileDrawingEverythingBackAfterwards) {
  for (const bool sameTerminal : {true, false}) {
    qvtest::PtyPair pty;
    qvtest::PtyPair other;
    const int guarded = sameTerminal ? pty.slave() : other.slave();
    termios before{};
    termios otherBefore{};
    ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
    ASSERT_EQ(tcgetattr(other.slave(), &otherBefore), 0);
    ASSERT_TRUE((before.c_oflag & OPOST) && (before.c_oflag & ONLCR));
    qvtest::VirtualClock clock;
    qv::TextScreen screen;
    {
      auto guard = std::make_shared<qv::TerminalGuard>(guarded);
      qv::TerminalSink::Setup setup;
      setup.outputFd = pty.slave();
      qv::TerminalSink sink(setup, clock, guard);
      qv::TerminalKeyboard keyboard(guarded, guard, clock);
      screen.SetSink(&sink);
      for (int line = 0; line < 30; ++line) {
        screen.WriteText("line " + std::to_string(line));
        screen.NewLine();
      }
      sink.BeforeKeyWait(screen);
      termios during{};
      ASSERT_EQ(tcgetattr(pty.slave(), &during), 0);
      EXPECT_EQ((during.c_oflag & OPOST) == 0, sameTerminal);
      ASSERT_EQ(tcgetattr(guarded, &during), 0);
      EXPECT_FALSE(during.c_lflag & (ICANON | ECHO));
      if (!sameTerminal) {
        EXPECT_EQ(during.c_oflag, otherBefore.c_oflag);
      }
      sink.Finish(screen);
      screen.SetSink(nullptr);
    }
    EXPECT_NE(pty.Sent(), "");
    for (const auto& [fd, was] : {std::pair{pty.slave(), before}, {other.slave(), otherBefore}}) {
      termios after{};
      ASSERT_EQ(tcgetattr(fd, &after), 0);
      EXPECT_EQ(after.c_oflag, was.c_oflag) << sameTerminal;
      EXPECT_EQ(after.c_lflag, was.c_lflag) << sameTerminal;
      EXPECT_EQ(after.c_iflag, was.c_iflag) << sameTerminal;
    }
  }
}

// One file's line as the plain layout of a copy draws it: the names, the
// total bar on the top row, the result word, the line end.
void WriteFileLine(qv::TextScreen& screen, int number) {
  const int row = screen.CursorRow();
  const std::string name = "F" + std::to_string(number) + ".DAT";
  screen.SetColor(7, 0);
  screen.WriteText("C:\\" + name);
  screen.TabTo(20);
  screen.WriteText(" -> A:\\" + name);
  screen.SetCursor(1, 10);
  screen.SetColor(10, 0);
  screen.WriteRepeated(178, number % 59 + 1);
  screen.SetColor(4, 0);
  screen.WriteRepeated(177, 59 - number % 59);
  screen.SetCursor(row, 40);
  screen.SetColor(15, 0);
  screen.WriteText("Copied");
  screen.NewLine();
}

std::string ExpectedFileLine(int number) {
  const std::string name = "F" + std::to_string(number) + ".DAT";
  std::string line = "C:\\" + name;
  line.resize(19, ' ');
  line += " -> A:\\" + name;
  line.resize(39, ' ');
  return line + "Copied";
}

// What a real terminal makes of the bytes sent: tmux plays them in a fresh
// pane of the given size after `before` (a shell command), and the pane's
// scrollback and screen come back as text.
std::string PlayedInTmux(const std::string& bytes, int width, int height,
                         const std::string& before) {
  qvtest::TempDir dir;
  qvtest::WriteFile(dir / "sent", bytes);
  qvtest::TmuxPane pane(width, height);
  pane.Tmux("respawn-pane -k " + qvtest::ShellQuote(before + "cat " + (dir / "sent").string() +
                                                    "; printf PLAYED; sleep 100"));
  EXPECT_TRUE(pane.WaitFor("PLAYED")) << pane.Text();
  return pane.Tmux("capture-pane -p -S -");
}

// Lines that scroll between two frames wait for the next frame and then go
// out in order, one line feed each, so the terminal's scrollback holds every
// line as written and the bar over none of them; the top row ends up showing
// its own line again. Frames come after batches of 10, 27 (more than a
// screen) and 63 lines, on terminals of the model's height, one row short
// (the top row is off the terminal), taller (the rows move down first), and
// with the user's earlier lines above the start row.
TEST_F(TerminalSinkTest, LinesBetweenFramesReachTheScrollbackInOrder) {
  if (!qvtest::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  const struct {
    int height;
    int startRow;  // where the shell left its cursor
    const char* before;
  } cases[] = {
      {25, 1, ""},
      {24, 1, ""},
      {30, 1, ""},
      {25, 20, "for i in $(seq 1 19); do echo earlier-$i; done; "},
  };
  const int kLines = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE("height " + std::to_string(c.height) + ", start " + std::to_string(c.startRow));
    Resize(80, c.height);
    Start(c.startRow, 1);
    Sent();  // the cursor query: tmux would answer it
    // The run's first line ends before the bar is drawn over it.
    screen_.WriteText("header line");
    screen_.NewLine();
    std::string sent = Sent();
    for (int number = 0; number < kLines; ++number) {
      if (number == 10 || number == 37) {
        Later();
        screen_.SetCursor(screen_.CursorRow(), 1);
      }
      WriteFileLine(screen_, number);
      sent += Sent();
    }
    sink_->Finish(screen_);
    sent += Sent();
    // Two frames, the last one and the top row shown as written at the end:
    // nothing drawn for each scroll.
    size_t drawn = 0;
    for (size_t at = 0; (at = sent.find("\x1b[?7h", at)) != std::string::npos; ++at) ++drawn;
    EXPECT_LE(drawn, 4u) << sent;

    const std::string played = PlayedInTmux(sent, 80, c.height, c.before);
    std::istringstream lines(played);
    std::vector<std::string> fileLines;
    std::string line;
    std::string after;
    int earlier = 0;
    int headers = 0;
    while (std::getline(lines, line)) {
      if (line.rfind("C:\\F", 0) == 0) {
        EXPECT_EQ(headers, 1) << "the run's first line is not just before the files";
        EXPECT_EQ(earlier, c.startRow - 1) << "the user's lines are not all before ours";
        fileLines.push_back(line);
      } else if (line == "header line") {
        ++headers;
      } else if (line.rfind("earlier-", 0) == 0) {
        EXPECT_EQ(line, "earlier-" + std::to_string(++earlier));
      } else if (!fileLines.empty() && after.empty()) {
        after = line;
      }
    }
    ASSERT_EQ(fileLines.size(), static_cast<size_t>(kLines)) << played;
    for (int number = 0; number < kLines; ++number) {
      EXPECT_EQ(fileLines[static_cast<size_t>(number)], ExpectedFileLine(number)) << played;
    }
    EXPECT_EQ(after, "PLAYED") << played;  // the shell goes on below the last line
    EXPECT_EQ(played.find("\u2593"), std::string::npos) << played;  // no bar left
    EXPECT_EQ(played.find("\u2592"), std::string::npos) << played;
    screen_.SetSink(nullptr);
    sink_.reset();
    screen_ = qv::TextScreen();
  }
}

// A terminal slow to read (a multiplexer busy with the last frame): a frame
// bigger than it takes at once does not hold the run up; what waits goes out
// with the next changes, before another frame is due; and in the end the
// terminal has had exactly the bytes of one that reads at once.
TEST_F(TerminalSinkTest, ASlowTerminalGetsTheSameBytesWithoutHoldingTheRunUp) {
  Resize(80, 25);
  std::string sent[2];
  for (const bool writeBehind : {false, true}) {
    SCOPED_TRACE(writeBehind ? "slow terminal" : "terminal that reads at once");
    Start(25, 1, true, writeBehind);
    std::string& got = sent[writeBehind ? 1 : 0];
    got = Sent();
    std::atomic<bool> reading{true};
    std::string readAlong;
    std::thread reader;
    const auto readAlongside = [&] {
      reader = std::thread([&] {
        while (reading) readAlong += pty_.Sent();
      });
    };
    if (!writeBehind) readAlongside();
    // 600 lines: after 512 a frame goes out whatever the clock says.
    auto lines = std::async(std::launch::async, [this] {
      for (int number = 0; number < 600; ++number) WriteFileLine(screen_, number);
    });
    const bool heldUp = lines.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
    while (lines.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
      if (writeBehind) got += Sent();  // let it finish
    }
    EXPECT_FALSE(heldUp) << "the run waited for the terminal";
    if (writeBehind) {
      got += Sent();        // the terminal takes what it was given
      clock_.Delay(0.002);  // a push is due, a frame is not
      screen_.SetCursor(screen_.CursorRow(), 1);
      const std::string pushed = Sent();
      EXPECT_NE(pushed, "") << "what waited did not go out with the next change";
      got += pushed;
      readAlongside();
    } else {
      clock_.Delay(0.002);
      screen_.SetCursor(screen_.CursorRow(), 1);
    }
    sink_->Finish(screen_);
    reading = false;
    reader.join();
    got += readAlong + Sent();
    screen_.SetSink(nullptr);
    sink_.reset();
    screen_ = qv::TextScreen();
  }
  EXPECT_GT(sent[0].size(), 30'000u);  // the frame of 512 lines, more than a pty holds
  EXPECT_EQ(sent[1], sent[0]);
}

// A signal puts back the line under the total bar with its characters as
// themselves on a UTF-8 terminal, not as code page 437 stand-ins.
TEST_F(TerminalSinkTest, ASignalPutsBackAUnicodeTopRowAsItself) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Resize(80, 25);
    screen_ = qv::TextScreen(nullptr, 80, qv::CellSet::Unicode);
    Start(1, 1);
    screen_.WriteText("C:\\\u65e5\u672c\u8a9e.jpg -> A:\\\u65e5\u672c\u8a9e.jpg Copied");
    screen_.NewLine();
    screen_.SetCursor(1, 10);
    screen_.WriteText("\u2593\u2593\u2593");
    screen_.SetCursor(2, 1);
    sink_->BeforeKeyWait(screen_);
    raise(SIGTERM);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  const std::string sent = Sent();
  const size_t cancel = sent.rfind('\x18');
  ASSERT_NE(cancel, std::string::npos) << sent;
  EXPECT_NE(sent.find("C:\\\u65e5\u672c\u8a9e.jpg -> A:\\\u65e5\u672c\u8a9e.jpg Copied", cancel),
            std::string::npos)
      << sent.substr(cancel);
}

// A run cut short by a signal: the child draws, then dies of the signal; the
// terminal must be given back and the exit status must name the signal.
class SignalRestoreTest : public TerminalSinkTest, public ::testing::WithParamInterface<int> {};

TEST_P(SignalRestoreTest, TerminalIsRestoredAndTheSignalKept) {
  const int signalNumber = GetParam();
  for (const bool inWindow : {false, true}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      Start(30, 1);
      if (inWindow) sink_->EnterWindow(screen_);
      screen_.ShowCursor(true);
      screen_.SetColor(14, 1);
      screen_.WriteText("working");
      sink_->BeforeKeyWait(screen_);
      raise(signalNumber);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signalNumber);
    const std::string sent = Sent();
    // The plain layout also puts back the row under the total bar, and puts
    // the shell on the line below what was written and a line that says the
    // run was interrupted.
    const std::regex restore(inWindow
                                 ? "\x18\x1b\\[0m\x1b\\[\\?1049l\x1b\\[0m\x1b\\[\\?7h\x1b\\[\\?25h"
                                 : "\x18\x1b\\[[0-9]+;1H\x1b\\[0m[^\x1b]*\x1b\\[K"
                                   "\x1b\\[[0-9]+(;[0-9]+)?H\x1b\\[0m\x1b\\[\\?7h\x1b\\[\\?25h\r\n"
                                   "qv : Interrupted\r\n");
    const size_t cancel = sent.rfind('\x18');
    ASSERT_NE(cancel, std::string::npos);
    EXPECT_TRUE(std::regex_match(sent.substr(cancel), restore)) << inWindow << sent.substr(cancel);
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalRestoreTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGABRT, SIGBUS,
                                           SIGFPE));

}  // namespace
