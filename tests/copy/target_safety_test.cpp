// What stands at a target name is never lost or written through: a replace
// keeps the old file until the new one is complete, a read-only or foreign
// entry the decision could not see is never taken over, an entry that
// appears during a copy goes back to the existing-target decision.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/file_facts.h"
#include "support/qv_run.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"
#include "support/work_folder_test.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

class TargetSafety : public WorkFolderTest {};

// Every entry of a directory, hidden ones included.
TEST_F(TargetSafety, AnInterruptedReplaceKeepsTheOldTarget) {
  const struct {
    const char* how;
    std::vector<std::string> args;
    std::string answer;
  } cases[] = {
      {"/K", {"big.dat", "d:\\", "/k"}, ""},
      {"answer R", {"big.dat", "d:\\"}, "r"},
      {"answer P then R", {"big.dat", "d:\\"}, "pr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    QvRun run;
    const fs::path from = run.Drive('C') / "work";
    WriteFile(from / "big.dat", Pattern(200000, 5));
    WriteFile(run.Drive('D') / "big.dat", "old");
    chmod((run.Drive('D') / "big.dat").c_str(), 0444);
    run.SetWorkingDirectory(from);
    if (!c.answer.empty()) run.keys.Type(c.answer);
    run.keys.PressDuringCopy("\x1b", 1);
    EXPECT_EQ(run.Run(c.args), 5) << run.Text();  // a file not done
    EXPECT_NE(run.FindRow("Aborted by user"), 0) << run.Text();
    EXPECT_EQ(ReadFile(run.Drive('D') / "big.dat"), "old");
    EXPECT_EQ(EntriesOf(run.Drive('D')), std::vector<std::string>{"big.dat"});
  }
}

TEST_F(TargetSafety, AReplaceDeletesTheOldTargetFirstOnlyWhereBothDoNotFit) {
  TmpfsMount floppy(qv.Drive('D') / "fd", "size=1440k");
  QV_REQUIRE_MOUNT(floppy);
  // 900 KB over an old 900 KB: both do not fit, the old one goes first.
  WriteFile(src / "a.dat", Pattern(900000, 1));
  WriteFile(floppy.path() / "a.dat", Pattern(900000, 2));
  // A copy that would not fit even then leaves its old target alone.
  WriteFile(src / "huge.dat", Pattern(1400000, 3));
  WriteFile(floppy.path() / "huge.dat", Pattern(100000, 4));
  EXPECT_EQ(qv.Run({"*.dat", "d:\\fd\\", "/k", "/y"}), 5) << qv.Text();
  EXPECT_TRUE(ReadFile(floppy.path() / "a.dat") == Pattern(900000, 1));
  EXPECT_TRUE(ReadFile(floppy.path() / "huge.dat") == Pattern(100000, 4));
  EXPECT_NE(qv.FindRow("No space"), 0) << qv.Text();
}

TEST_F(TargetSafety, AReadOnlyHiddenTargetIsAskedAboutAndNotTakenOverUnasked) {
  // The target is hidden: it is asked about all the same, and Escape keeps it.
  WriteFile(src / "a.txt", "short");
  WriteFile(src / ".secret", "precious");
  chmod((src / ".secret").c_str(), 0444);
  qv.keys.Escape();
  EXPECT_EQ(qv.Run({"a.txt", ".secret"}), 5) << qv.Text();
  EXPECT_EQ(qv.keys.Left(), 0u) << "no question took the Escape";
  EXPECT_NE(qv.FindRow("Aborted by user"), 0) << qv.Text();
  EXPECT_EQ(ReadFile(src / ".secret"), "precious");
  EXPECT_EQ(StatOf(src / ".secret").st_mode & 0777, 0444u);
  EXPECT_EQ(EntriesOf(src), (std::vector<std::string>{".secret", "a.txt"}));
}

TEST_F(TargetSafety, ALinkLeadingNowhereIsNeverWrittenThroughNorReplacedUnderS) {
  const struct {
    const char* options;
    int code;
    const char* result;
  } cases[] = {
      {"/s", 0, "Skipped"}, {"/s/m", 0, "Skipped"}, {"/k", 58, nullptr},
      {"/0", 58, nullptr},  {"/m/k", 58, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    QvRun run;
    const fs::path from = run.Drive('T') / "src";
    const fs::path to = run.Drive('T') / "dst";
    const fs::path elsewhere = run.Drive('T') / "elsewhere";
    fs::create_directories(from);
    fs::create_directories(to);
    fs::create_directories(elsewhere);
    WriteFile(from / "f1.dat", "data");
    fs::create_symlink(elsewhere / "x.dat", to / "f1.dat");
    run.SetWorkingDirectory(from);
    EXPECT_EQ(run.Run({"*.*", "T:\\dst", c.options}), c.code) << run.Text();
    if (c.result) {
      EXPECT_NE(run.FindRow(c.result), 0) << run.Text();
    }
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "written through the link";
    EXPECT_TRUE(fs::is_symlink(to / "f1.dat"));
    EXPECT_EQ(fs::read_symlink(to / "f1.dat"), elsewhere / "x.dat");
    EXPECT_EQ(EntriesOf(to), std::vector<std::string>{"f1.dat"});
    EXPECT_EQ(ReadFile(from / "f1.dat"), "data");
  }
}

TEST_F(TargetSafety, AFileThatAppearsDuringTheCopyGoesBackToTheDecision) {
  // Another program makes the target while the file is copied, or just
  // before it is moved by renaming: the question comes then, and its answer
  // is honoured; nothing is deleted unasked.
  const struct {
    const char* options;
    const char* answer;
    const char* target;  // what the target holds afterwards
    const char* backup;  // a.BAK, or nothing
    const char* result;
  } cases[] = {
      {"", "s", "theirs", nullptr, "Skipped"},  {"", "r", "ours", nullptr, "Copied"},
      {"", "b", "ours", "theirs", "Copied"},    {"", "a", "theirs", nullptr, "Aborted by user"},
      {"/s", "", "theirs", nullptr, "Skipped"}, {"/0", "", "ours", "theirs", nullptr},
  };
  for (const auto& c : cases) {
    // polls 2: a move within the drive, the target made just before it.
    for (const int polls : {0, 1, 2}) {
      const bool move = polls == 2;
      SCOPED_TRACE(std::string(c.options) + " answer " + c.answer +
                   (move    ? ", a move"
                    : polls ? ", during the copy"
                            : ", before the copy"));
      QvRun run;
      const fs::path from = run.Drive('C') / "work";
      const fs::path to = run.Drive('C') / "out";
      fs::create_directories(to);
      WriteFile(from / "a.txt", "ours");
      run.SetWorkingDirectory(from);
      // The entry's own poll (0) comes before the copy, the next one after its
      // first block.
      run.keys.PressDuringCopy("x", move ? 0 : polls, [&to] { WriteFile(to / "a.txt", "theirs"); });
      if (*c.answer) run.keys.Type(c.answer);
      std::vector<std::string> args = {"a.txt", "c:\\out"};
      if (*c.options) args.push_back(c.options);
      if (move) args.push_back("/m");
      EXPECT_EQ(run.Run(args), std::string(c.answer) == "a" ? 5 : 0) << run.Text();
      if (c.result) {
        const std::string word = c.result;
        EXPECT_NE(run.FindRow(move && word == "Copied" ? "Moved" : word), 0) << run.Text();
      }
      EXPECT_EQ(ReadFile(to / "a.txt"), c.target);
      if (c.backup) {
        EXPECT_EQ(ReadFile(to / "a.BAK"), c.backup);
      } else {
        EXPECT_FALSE(fs::exists(to / "a.BAK"));
      }
      if (move && std::string(c.target) == "ours") {
        EXPECT_FALSE(fs::exists(from / "a.txt"));
      } else {
        EXPECT_EQ(ReadFile(from / "a.txt"), "ours");
      }
    }
  }
}

// The program itself, as root and as an unprivileged user: a read-only
// hidden file at the target name is asked about (the end of input answers
// Escape) and keeps its contents and mode.
TEST(ReadOnlyHiddenTarget, IsRefusedAsRootAndAsAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as root and, through setpriv, as nobody";
  if (system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "setpriv is not installed";
  for (const char* as : {"", "setpriv --reuid=65534 --regid=65534 --clear-groups "}) {
    SCOPED_TRACE(*as ? "as nobody" : "as root");
    TempDir dir;
    chmod(dir.path().c_str(), 0777);
    WriteFile(dir / "a.txt", "short");
    WriteFile(dir / ".secret", "precious");
    chown((dir / ".secret").c_str(), 65534, 65534);
    chmod((dir / ".secret").c_str(), 0444);
    const std::string command = "cd '" + dir.str() + "' && QV_DRIVES='C=" + dir.str() + "' " + as +
                                QV_BINARY + " a.txt .secret </dev/null >/dev/null 2>&1";
    const int status = system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 5);
    EXPECT_EQ(ReadFile(dir / ".secret"), "precious");
    EXPECT_EQ(StatOf(dir / ".secret").st_mode & 0777, 0444u);
    // A plain copy works for both (an unprivileged one links its new file
    // through /proc).
    fs::create_directory(dir / "out");
    chmod((dir / "out").c_str(), 0777);
    const std::string copy = "cd '" + dir.str() + "' && QV_DRIVES='C=" + dir.str() + "' " + as +
                             QV_BINARY + " a.txt out </dev/null >/dev/null 2>&1";
    EXPECT_EQ(system(copy.c_str()), 0);
    EXPECT_EQ(ReadFile(dir / "out" / "a.txt"), "short");
  }
}

}  // namespace
}  // namespace qvtest
