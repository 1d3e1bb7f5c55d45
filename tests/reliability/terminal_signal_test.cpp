// Ctrl-C, SIGTERM and SIGHUP in the middle of a copy on a real terminal (a
// tmux pane of 80 x 25): the shell gets its terminal back as it was, and the
// program's end says which signal ended it.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "reliability/fault_support.h"
#include "support/temp_dir.h"
#include "support/tmux_pane.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The process below `parent` (at any depth) that runs the program binary.
pid_t FindProgram(pid_t parent) {
  std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                         "/children");
  pid_t child;
  while (children >> child) {
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(child) + "/exe", error);
    if (!error && fs::equivalent(exe, QV_BINARY, error)) return child;
    if (const pid_t below = FindProgram(child); below > 0) return below;
  }
  return -1;
}

// True while `program` holds a file open in `directory`: a copy is being
// written there (it has no name there until it is complete).
bool WritesInto(pid_t program, const fs::path& directory) {
  std::error_code error;
  for (const auto& entry :
       fs::directory_iterator("/proc/" + std::to_string(program) + "/fd", error)) {
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (!error && target.parent_path() == directory) return true;
  }
  return false;
}

// Waits until `ready()` holds; false after `limit`.
template <typename Ready>
bool WaitUntil(Ready ready, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The program below the pane's shell once it writes its copy into `dst`
// (the copy is under way), or -1 after 20 s.
pid_t WaitUntilWriting(TmuxPane& pane, const fs::path& dst) {
  pid_t program = -1;
  WaitUntil(
      [&] { return (program = FindProgram(pane.ShellPid())) > 0 && WritesInto(program, dst); });
  return program;
}

// The state letter of a process ("R", "S", "T" for stopped...), empty when gone.
std::string StateOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? "" : line.substr(close + 2, 1);
}

// The signals waiting for `pid` (its own and its process's), one bit per
// signal from bit 0 for signal 1; all bits when the process is gone.
uint64_t PendingSignals(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  uint64_t pending = 0;
  bool read = false;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
      pending |= std::stoull(line.substr(7), nullptr, 16);
      read = true;
    }
  }
  return read ? pending : ~uint64_t{0};
}

bool Pending(pid_t pid, int signalNumber) {
  return (PendingSignals(pid) >> (signalNumber - 1) & 1) != 0;
}

// Holds the program still where it stands: a copy under way then cannot end
// before the signal a test sends it, however fast the machine copies. The
// program is no child of the pane's shell, so the shell does not take the
// terminal back meanwhile.
bool Stop(pid_t program) {
  kill(program, SIGSTOP);
  return WaitUntil([program] { return StateOf(program) == "T"; });
}

// c/src/big.dat, a long file that costs no disk (the copy writes what it
// reads, so it runs long enough to be interrupted), and an empty target
// folder d, which is returned.
fs::path MakeLongCopy(const TempDir& dir) {
  const fs::path src = dir / "c" / "src";
  const fs::path dst = dir / "d";
  fs::create_directories(src);
  fs::create_directories(dst);
  { std::ofstream big(src / "big.dat"); }
  fs::resize_file(src / "big.dat", uintmax_t{4} << 30);
  return dst;
}

// Every entry of a directory, hidden ones included.
// The row (from 1) of the pane's text that holds `text`, or 0.
int RowOf(const std::string& text, const std::string& wanted) {
  std::istringstream lines(text);
  std::string line;
  for (int row = 1; std::getline(lines, line); ++row) {
    if (line.find(wanted) != std::string::npos) return row;
  }
  return 0;
}

TEST(TerminalSignals, TheTerminalComesBackAndTheStatusNamesTheSignal) {
  if (ShellOutput("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  if (ShellOutput("command -v perl").empty()) GTEST_SKIP() << "perl is needed to report the status";
  const struct {
    const char* layout;
    int signal;  // SIGINT comes from Ctrl-C typed on the terminal
    // The run starts on the terminal's top row: the total bar is drawn over
    // the banner.
    bool cleared = false;
  } cases[] = {
      {"/w", SIGINT},  {"/w", SIGTERM}, {"/w", SIGHUP},       {"/v", SIGINT},
      {"/v", SIGTERM}, {"/v", SIGHUP},  {"/v", SIGINT, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " signal " + std::to_string(c.signal) +
                 (c.cleared ? " cleared" : ""));
    TempDir dir;
    const fs::path dst = MakeLongCopy(dir);

    TmuxPane pane;
    // perl waits for the program without dying of the Ctrl-C itself and
    // reports exactly how the program ended.
    const std::string report =
        "perl -e 'system @ARGV; printf qq(END sig=%d exit=%d\\n), $? & 127, $? >> 8' ";
    pane.Type(std::string(c.cleared ? "clear; " : "") + "stty -g > " + (dir / "before").string() +
              "; QV_DRIVES=" + ShellQuote("C=" + (dir / "c").string() + ";D=" + dst.string()) +
              " " + report + QV_BINARY + " " + ShellQuote("c:\\src\\big.dat") + " d: /k " +
              c.layout + "; stty -g > " + (dir / "after").string() + "; echo FINI\"\"SHED");
    pane.Press("Enter");

    const pid_t program = WaitUntilWriting(pane, dst);
    ASSERT_GT(program, 0) << "the program is not running\n" << pane.Text();
    const bool plain = std::string(c.layout) != "/w";
    // The plain layout's lines are on the terminal, the total bar over the
    // banner, before the program is held.
    if (plain) {
      ASSERT_TRUE(pane.WaitFor("-> D:", 20s)) << pane.Text();
    }
    ASSERT_TRUE(Stop(program)) << pane.Text();
    ASSERT_TRUE(WritesInto(program, dst)) << pane.Text();
    if (c.signal == SIGINT) {
      pane.Press("C-c");
    } else {
      kill(program, c.signal);
    }
    // The signal waits until the program goes on, in the middle of its copy.
    ASSERT_TRUE(WaitUntil([&] { return Pending(program, c.signal); })) << pane.Text();
    kill(program, SIGCONT);

    const std::string end = "END sig=" + std::to_string(c.signal) + " exit=0";
    ASSERT_TRUE(pane.WaitFor("FINISHED", 20s)) << pane.Text();
    const std::string text = pane.Text();
    EXPECT_NE(text.find(end), std::string::npos) << text;
    // What the shell writes next comes below everything on the screen: the
    // command line and, in the plain layout, the program's own lines.
    EXPECT_GT(RowOf(text, end), RowOf(text, "; echo FINI")) << "shell output overwrote\n" << text;
    if (plain) {
      EXPECT_GT(RowOf(text, end), RowOf(text, "C:\\SRC\\big.dat")) << "program output overwritten\n"
                                                                   << text;
      // The line under the total bar comes back, and a line says the run
      // did not finish.
      EXPECT_NE(RowOf(text, "Quorvatelix V1.5 made by Kelderwickplumsteads."), 0)
          << "the total bar left over the banner\n"
          << text;
      const int interrupted = RowOf(text, "qv : Interrupted");
      EXPECT_GT(interrupted, RowOf(text, "C:\\SRC\\big.dat")) << text;
      EXPECT_GT(RowOf(text, end), interrupted) << text;
    }
    // The interrupted copy leaves nothing: no partial file under the
    // target's name, no temporary beside it.
    EXPECT_EQ(EntriesOf(dst), std::vector<std::string>{}) << "left in the target folder";

    EXPECT_EQ(pane.Flag("alternate_on"), "0");
    EXPECT_EQ(pane.Flag("cursor_flag"), "1");
    EXPECT_EQ(pane.Flag("wrap_flag"), "1");
    EXPECT_EQ(LineWith(pane.Styled(), end), end) << "colours left on";
    EXPECT_EQ(ReadFile(dir / "after"), ReadFile(dir / "before")) << "terminal modes changed";
    // The shell reads and echoes a line as before.
    pane.Type("echo typed-$((40+2))");
    pane.Press("Enter");
    EXPECT_TRUE(pane.WaitFor("typed-42", 10s)) << pane.Text();
    EXPECT_NE(pane.Text().find("$ echo typed-$((40+2))"), std::string::npos) << pane.Text();
  }
}

// Signals the caller ignored (nohup, `trap '' ...`) stay ignored on a
// terminal too: the copy goes on through them; SIGTERM still ends it. The
// kernel drops a signal that its receiver ignores as it is sent, so the
// program, held still in the middle of its copy, has none of the three
// waiting for it (a signal it caught, or one that stops or ends it, would
// wait, or end it there); SIGTERM does wait, and ends it once it goes on.
TEST(TerminalSignals, SignalsTheCallerIgnoredStayIgnored) {
  if (ShellOutput("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  const fs::path dst = MakeLongCopy(dir);

  TmuxPane pane;
  // The inner shell waits for the program and says how it ended; it is no
  // job of the pane's shell, so holding the program still stays between
  // the test and the program.
  pane.Type("QV_DRIVES=" + ShellQuote("C=" + (dir / "c").string() + ";D=" + dst.string()) +
            " sh -c \"trap '' HUP INT TSTP; " + QV_BINARY + " 'c:\\src\\big.dat' d: /k" +
            "; echo FINI\"\"SHED \\$?\"");
  pane.Press("Enter");
  const pid_t program = WaitUntilWriting(pane, dst);
  ASSERT_GT(program, 0) << pane.Text();
  ASSERT_TRUE(Stop(program)) << pane.Text();
  ASSERT_TRUE(WritesInto(program, dst)) << pane.Text();
  for (const int ignored : {SIGHUP, SIGINT, SIGTSTP}) {
    SCOPED_TRACE(ignored);
    kill(program, ignored);
    EXPECT_EQ(PendingSignals(program), 0u) << "not ignored";
    EXPECT_EQ(StateOf(program), "T") << "ended";
  }
  kill(program, SIGTERM);
  ASSERT_TRUE(WaitUntil([&] { return Pending(program, SIGTERM); })) << "SIGTERM ignored";
  kill(program, SIGCONT);
  ASSERT_TRUE(pane.WaitFor("FINISHED 143", 20s)) << pane.Text();
  EXPECT_EQ(EntriesOf(dst), std::vector<std::string>{}) << "left in the target folder";
  EXPECT_EQ(pane.Flag("cursor_flag"), "1");
}

// Output that is no terminal: a signal in the middle of a copy still leaves
// that file's line at the end of the transcript, and no partial file.
TEST(TranscriptSignals, TheLineOfTheFileBeingCopiedIsWritten) {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    TempDir dir;
    const fs::path dst = MakeLongCopy(dir);
    const fs::path transcript = dir / "transcript.txt";
    const ChildRun child = StartQv({"c:\\src\\big.dat", "d:", "/k"},
                                   "C=" + (dir / "c").string() + ";D=" + dst.string(), dir.path(),
                                   "/dev/null", transcript.string());
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(WaitUntil([&] { return WritesInto(child.pid, dst); }));
    ASSERT_TRUE(Stop(child.pid));
    ASSERT_TRUE(WritesInto(child.pid, dst));
    kill(child.pid, signalNumber);
    kill(child.pid, SIGCONT);
    const int status = WaitFor(child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signalNumber);
    std::istringstream lines(ReadFile(transcript));
    std::string line, last;
    while (std::getline(lines, line)) {
      if (!line.empty()) last = line;
    }
    EXPECT_NE(last.find("C:\\SRC\\big.dat"), std::string::npos) << ReadFile(transcript);
    EXPECT_NE(last.find("-> D:\\big.dat"), std::string::npos) << ReadFile(transcript);
    EXPECT_EQ(EntriesOf(dst), std::vector<std::string>{}) << "left in the target folder";
  }
}

}  // namespace
}  // namespace qvtest
