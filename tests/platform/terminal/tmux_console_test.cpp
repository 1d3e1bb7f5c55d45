// The console on a real terminal: the demo program runs in a shell inside a
// tmux pane of 80 x 25, the test types keys and reads back the pane with its
// colours, and checks that the shell gets its terminal back as it was.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "support/tmux_pane.h"

namespace {

using qvtest::LineWith;
using qvtest::ShellOutput;
using qvtest::TmuxAvailable;
using qvtest::TmuxPane;

// Starts the demo from the pane's shell and waits for its first question.
void StartDemo(const TmuxPane& pane, const std::string& environment = "") {
  pane.Type(environment + QV_CONSOLE_DEMO);
  pane.Press("Enter");
  ASSERT_TRUE(pane.WaitFor("key?")) << pane.Text();
}

// Once the shell has the pane again, asks it for the demo's exit status (a
// line of its own: after Ctrl-C the shell drops the rest of a command line).
void ShowExitStatus(const TmuxPane& pane) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (pane.Flag("pane_current_command") != "sh" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  pane.Type("echo END-$?");
  pane.Press("Enter");
}

// After the run the shell must find the terminal as it left it: cursor shown,
// normal screen, autowrap on, no colours, echo and line editing on.
void ExpectTerminalGivenBack(const TmuxPane& pane, const std::string& endMark) {
  ShowExitStatus(pane);
  ASSERT_TRUE(pane.WaitFor(endMark)) << pane.Text();
  EXPECT_EQ(pane.Flag("cursor_flag"), "1");
  EXPECT_EQ(pane.Flag("alternate_on"), "0");
  EXPECT_EQ(pane.Flag("wrap_flag"), "1");
  EXPECT_EQ(LineWith(pane.Styled(), endMark), endMark);
  pane.Type("echo typed-$((40 + 2))");
  pane.Press("Enter");
  EXPECT_TRUE(pane.WaitFor("typed-42")) << pane.Text();
  EXPECT_NE(pane.Text().find("$ echo typed-$((40 + 2))"), std::string::npos) << pane.Text();
}

class TmuxConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_F(TmuxConsole, GlyphsColoursKeysWindowAndTheTerminalGivenBack) {
  TmuxPane pane;
  StartDemo(pane);
  const std::string styled = pane.Styled();
  EXPECT_NE(styled.find("\x1b[93m\x1b[44m►▓▒│ demo"), std::string::npos) << styled;
  // The blank between keeps the terminal's own background: a blank shows no
  // foreground, so it is not sent.
  EXPECT_NE(styled.find("\x1b[91m\x1b[40mlight red"), std::string::npos) << styled;

  struct KeyCase {
    const char* tmuxKey;
    const char* codes;
  };
  const KeyCase keys[] = {
      {"Escape", "got 1B"}, {"F1", "got 00 3B"},       {"F10", "got 00 44"},  {"F12", "got 00 86"},
      {"Up", "got 00 48"},  {"PageDown", "got 00 51"}, {"Home", "got 00 47"}, {"DC", "got 00 53"},
      {"Enter", "got 0D"},  {"x", "got 78"},
  };
  for (const KeyCase& key : keys) {
    pane.Press(key.tmuxKey);
    EXPECT_TRUE(pane.WaitFor(key.codes)) << key.tmuxKey << "\n" << pane.Text();
  }

  pane.Press("w");
  ASSERT_TRUE(pane.WaitFor("Press any key to exit...")) << pane.Text();
  EXPECT_EQ(pane.Flag("alternate_on"), "1");
  EXPECT_NE(pane.Styled().find("\x1b[93m► window ▓▓▒▒"), std::string::npos);
  EXPECT_EQ(pane.Text().find("got 1B"), std::string::npos);  // the window covers all
  pane.Press("z");
  ASSERT_TRUE(pane.WaitFor("got 1B")) << pane.Text();  // the lines from before are back
  EXPECT_EQ(pane.Flag("alternate_on"), "0");

  pane.Press("q");
  ExpectTerminalGivenBack(pane, "END-0");
  EXPECT_NE(pane.Text().find("bye"), std::string::npos);
}

TEST_F(TmuxConsole, TerminalGivenBackWhenTheRunIsCutShort) {
  struct Key {
    const char* tmuxKey;
    const char* shown;  // what the pane shows once the key is taken, if anything
  };
  struct Case {
    const char* name;
    std::vector<Key> keys;
    const char* endMark;  // the shell reports 128 + the signal
  };
  const Case cases[] = {
      {"Ctrl-C in the window", {{"w", "Press any key to exit..."}, {"C-c", nullptr}}, "END-130"},
      {"abort", {{"a", nullptr}}, "END-134"},
      {"segmentation fault", {{"s", nullptr}}, "END-139"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TmuxPane pane;
    StartDemo(pane);
    for (const Key& key : c.keys) {
      pane.Press(key.tmuxKey);
      if (key.shown != nullptr) {
        ASSERT_TRUE(pane.WaitFor(key.shown)) << pane.Text();
      }
    }
    ExpectTerminalGivenBack(pane, c.endMark);
  }
}

TEST_F(TmuxConsole, NoColorLeavesOutTheColours) {
  TmuxPane pane;
  StartDemo(pane, "NO_COLOR=1 ");
  const std::string line = LineWith(pane.Styled(), "│ demo");
  EXPECT_NE(line.find("►▓▒│ demo"), std::string::npos) << line;
  EXPECT_EQ(line.find("\x1b[9"), std::string::npos) << line;
  EXPECT_EQ(line.find("\x1b[3"), std::string::npos) << line;
  EXPECT_EQ(line.find("\x1b[4"), std::string::npos) << line;
  pane.Press("q");
  ExpectTerminalGivenBack(pane, "END-0");
}

}  // namespace

namespace {

// A copy of many files shown on a real terminal: the scrollback and the final
// screen read as the run's log, with no bar drawn over any line.
TEST_F(TmuxConsole, PlainRunLeavesACleanLogInTheScrollback) {
  TmuxPane pane;
  const std::string dir = "/tmp/qv-tmux-log-" + std::to_string(getpid());
  ShellOutput("rm -rf " + dir + " && mkdir -p " + dir + "/src " + dir + "/dst");
  for (int i = 0; i < 40; ++i) {
    ShellOutput("head -c " + std::to_string(20000 + i * 1000) + " /dev/zero > " + dir + "/src/f" +
                std::to_string(100 + i) + ".dat");
  }
  pane.Type("clear; cd " + dir + "/src && QV_DRIVES='C=" + dir + "/src;A=" + dir + "/dst' " +
            QV_BINARY + " '*.dat' a: /v; echo RUN-DONE-$?");
  pane.Press("Enter");
  ASSERT_TRUE(pane.WaitFor("RUN-DONE-0")) << pane.Text();
  const std::string history = pane.Tmux("capture-pane -p -S -");
  for (int i = 0; i < 40; ++i) {
    const std::string line = "C:\\f" + std::to_string(100 + i) + ".dat";
    EXPECT_NE(history.find(line + "     -> A:\\f" + std::to_string(100 + i) + ".dat"),
              std::string::npos)
        << line << "\n"
        << history;
  }
  EXPECT_EQ(history.find("\u2593"), std::string::npos) << history;  // no bar left over a line
  EXPECT_NE(history.find("     40 file(s) copied"), std::string::npos) << history;
  EXPECT_EQ(pane.Flag("cursor_flag"), "1");
  ShellOutput("rm -rf " + dir);
}

TEST_F(TmuxConsole, WindowRunGivesTheEarlierScreenBack) {
  TmuxPane pane;
  const std::string dir = "/tmp/qv-tmux-win-" + std::to_string(getpid());
  ShellOutput("rm -rf " + dir + " && mkdir -p " + dir + "/src " + dir + "/dst && echo data > " +
              dir + "/src/a.txt");
  pane.Type("echo BEFORE-THE-RUN; cd " + dir + "/src && QV_DRIVES='C=" + dir + "/src;A=" + dir +
            "/dst' " + QV_BINARY + " a.txt a: /w");
  pane.Press("Enter");
  ASSERT_TRUE(pane.WaitFor("Press any key to exit...")) << pane.Text();
  EXPECT_EQ(pane.Flag("alternate_on"), "1");
  EXPECT_NE(pane.Text().find("\u2502 Copied"), std::string::npos) << pane.Text();
  pane.Press("Space");
  ASSERT_TRUE(pane.WaitFor("bytes available on drive A:")) << pane.Text();
  EXPECT_EQ(pane.Flag("alternate_on"), "0");
  EXPECT_NE(pane.Text().find("BEFORE-THE-RUN"), std::string::npos) << pane.Text();
  EXPECT_EQ(pane.Text().find("\u2502"), std::string::npos) << pane.Text();
  ShellOutput("rm -rf " + dir);
}

}  // namespace

namespace {

// Started on the bottom row, under the user's earlier lines: those scroll
// into the scrollback whole, and the total bar stands on the top row.
TEST_F(TmuxConsole, BarOnTheTopRowPushesEarlierLinesIntoTheScrollback) {
  TmuxPane pane;
  const std::string dir = "/tmp/qv-tmux-bar-" + std::to_string(getpid());
  ShellOutput("rm -rf " + dir + " && mkdir -p " + dir + "/src " + dir + "/dst && head -c 300000 " +
              "/dev/zero > " + dir + "/src/a.dat && echo new > " + dir +
              "/src/b.dat && echo old > " + dir + "/dst/b.dat");
  pane.Type("for i in $(seq 1 40); do echo earlier-$i; done; cd " + dir + "/src && QV_DRIVES='C=" +
            dir + "/src;A=" + dir + "/dst' " + QV_BINARY + " '*.dat' a:; echo RUN-DONE-$?");
  pane.Press("Enter");
  // The question about b.dat waits after a.dat is copied: the bar is up.
  ASSERT_TRUE(pane.WaitFor("b.dat exists!")) << pane.Text();
  const std::string screen = pane.Text();
  const std::string top = screen.substr(0, screen.find('\n'));
  EXPECT_NE(top.find("\u2593\u2593\u2593"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("earlier-"), std::string::npos) << screen;
  pane.Type("s");
  ASSERT_TRUE(pane.WaitFor("RUN-DONE-0")) << pane.Text();
  const std::string history = pane.Tmux("capture-pane -p -S -");
  for (int i = 1; i <= 40; ++i) {
    const std::string line = "\nearlier-" + std::to_string(i) + "\n";
    EXPECT_NE(history.find(line), std::string::npos) << line << history;
  }
  EXPECT_NE(history.find("C:\\a.dat        -> A:\\a.dat        Copied"), std::string::npos)
      << history;
  EXPECT_EQ(history.find("\u2593"), std::string::npos) << history;  // no bar in the log
  ShellOutput("rm -rf " + dir);
}

}  // namespace

namespace {

// Ctrl-Z at a question: the shell gets a sane terminal while the program is
// stopped; after fg the program's screen is back and the run goes on.
TEST_F(TmuxConsole, CtrlZGivesTheTerminalBackUntilTheRunGoesOn) {
  for (const std::string layout : {"", " /w"}) {
    SCOPED_TRACE("layout" + layout);
    TmuxPane pane;
    const std::string dir = "/tmp/qv-tmux-stop-" + std::to_string(getpid());
    ShellOutput("rm -rf " + dir + " && mkdir -p " + dir + "/src " + dir + "/dst && echo new > " +
                dir + "/src/a.dat && echo old > " + dir + "/dst/a.dat");
    pane.Type("cd " + dir + "/src && QV_DRIVES='C=" + dir + "/src;A=" + dir + "/dst' " + QV_BINARY +
              " a.dat a:" + layout);
    pane.Press("Enter");
    ASSERT_TRUE(pane.WaitFor("a.dat exists!")) << pane.Text();
    pane.Press("C-z");
    ASSERT_TRUE(pane.WaitFor("Stopped")) << pane.Text();
    EXPECT_EQ(pane.Flag("alternate_on"), "0");
    EXPECT_EQ(pane.Flag("cursor_flag"), "1");
    pane.Type("echo typed-$((40 + 2))");
    pane.Press("Enter");
    EXPECT_TRUE(pane.WaitFor("typed-42")) << pane.Text();  // echo and line input work
    pane.Type("fg");
    pane.Press("Enter");
    ASSERT_TRUE(pane.WaitFor("a.dat exists!")) << pane.Text();  // drawn again
    EXPECT_EQ(pane.Flag("alternate_on"), layout.empty() ? "0" : "1");
    pane.Type("s");
    if (!layout.empty()) {
      ASSERT_TRUE(pane.WaitFor("Press any key to exit...")) << pane.Text();
      pane.Press("Space");
    }
    ASSERT_TRUE(pane.WaitFor("bytes available on drive A:")) << pane.Text();
    EXPECT_EQ(qvtest::ReadFile(dir + "/dst/a.dat"), "old\n");
    ShellOutput("rm -rf " + dir);
  }
}

}  // namespace

namespace {

// A long run of small files draws many lines between two frames: the
// scrollback still holds every file's line once, in the order copied, with no
// bar over any, and the last screen is the end of that log.
namespace fs = std::filesystem;

TEST_F(TmuxConsole, LongRunLeavesEveryLineInTheScrollbackInOrder) {
  const int kFiles = 999;  // within tmux's 2,000 lines of scrollback and the count's 3 places
  const std::string summaryLine = "    999 file(s) copied";
  TmuxPane pane;
  qvtest::TempDir dir;
  fs::create_directories(dir / "src");
  fs::create_directories(dir / "dst");
  std::vector<std::string> names;
  for (int i = 0; i < kFiles; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%04d.dat", i);
    names.push_back(name);
    qvtest::WriteFile(dir / "src" / name, "data");
  }
  pane.Type("clear; cd " + (dir / "src").string() + " && QV_DRIVES='C=" + (dir / "src").string() +
            ";A=" + (dir / "dst").string() + "' " + QV_BINARY + " '*.dat' a:; echo RUN-DONE-$?");
  pane.Press("Enter");
  ASSERT_TRUE(pane.WaitFor("RUN-DONE-0", std::chrono::seconds(60))) << pane.Text();

  std::vector<std::string> lines;
  std::istringstream history(pane.Tmux("capture-pane -p -S -"));
  for (std::string line; std::getline(history, line);) lines.push_back(line);
  std::vector<std::string> fileLines;
  size_t lastFileLine = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("C:\\f", 0) != 0) continue;
    fileLines.push_back(lines[i]);
    lastFileLine = i;
  }
  ASSERT_EQ(fileLines.size(), names.size()) << lines.size() << " lines";
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(fileLines[i], "C:\\" + names[i] + "    -> A:\\" + names[i] + "    Copied");
  }
  ASSERT_LT(lastFileLine + 1, lines.size());
  EXPECT_EQ(lines[lastFileLine + 1], summaryLine);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("\u2593"), std::string::npos) << line;  // no bar left over a line
  }

  // The last screen: the last file lines, the summary, the shell below.
  std::vector<std::string> screen;
  std::istringstream shown(pane.Text());
  for (std::string line; std::getline(shown, line);) screen.push_back(line);
  const auto summary = std::find(screen.begin(), screen.end(), summaryLine);
  ASSERT_NE(summary, screen.end()) << pane.Text();
  ASSERT_GE(summary - screen.begin(), 10) << pane.Text();
  for (int back = 1; back <= 10; ++back) {
    const std::string& name = names[names.size() - static_cast<size_t>(back)];
    EXPECT_EQ(*(summary - back), "C:\\" + name + "    -> A:\\" + name + "    Copied")
        << pane.Text();
  }
  EXPECT_EQ(pane.Flag("cursor_flag"), "1");
  EXPECT_EQ(pane.Flag("wrap_flag"), "1");
}

}  // namespace
