// A diskette image on the host: a new one appears whole and formatted or not
// at all, whatever ends the run, and of two runs that write one image at
// once one goes ahead.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "reliability/fault_support.h"
#include "support/fat_tools.h"
#include "support/qv_run.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(NewImage, AFolderThatFillsUpLeavesNoImage) {
  const std::string missing = MissingFatTools();
  if (!missing.empty()) GTEST_SKIP() << missing;
  QvRun qv;
  TmpfsMount small(qv.Drive('C') / "small", "size=1m");
  QV_REQUIRE_MOUNT(small);
  WriteFile(qv.Drive('C') / "a.txt", "a");
  qv.MapDrive('A', small.path() / "new.img");
  EXPECT_EQ(qv.Run({"C:\\a.txt", "A:\\"}), 61) << qv.Text();
  EXPECT_EQ(Names(small.path()), std::vector<std::string>{});
}

// The first write of a new image is the image itself: a signal there, caught
// or not, leaves nothing; the next run makes the image as if none had been.
TEST(NewImage, ASignalWhileItIsMadeLeavesNoImage) {
  const std::string missing = MissingFatTools();
  if (!missing.empty()) GTEST_SKIP() << missing;
  if (RunCommand("command -v strace").exitCode != 0) GTEST_SKIP() << "needs strace";
  TempDir root;
  const fs::path disks = root / "disks";
  fs::create_directories(disks);
  WriteFile(root / "a.txt", Pattern(3000, 1));
  const std::string drives = "C=" + root.str() + ";A=" + (disks / "new.img").string();
  for (const char* signal : {"SIGKILL", "SIGTERM", "SIGHUP"}) {
    SCOPED_TRACE(signal);
    const std::string command = "cd " + Quoted(root.str()) + " && QV_DRIVES=" + Quoted(drives) +
                                " ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e "
                                "trace=pwrite64 -e inject=pwrite64:" +
                                "signal=" + signal + ":when=1 " + Quoted(QV_BINARY) +
                                " 'C:\\a.txt' 'A:\\' </dev/null";
    const CommandResult killed = RunCommand(command);
    EXPECT_NE(killed.exitCode, 0) << killed.output;
    EXPECT_EQ(Names(disks), std::vector<std::string>{}) << killed.output;
  }
  const int status = WaitFor(StartQv({"C:\\a.txt", "A:\\"}, drives, root.path()));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(CheckImage(disks / "new.img").exitCode, 0);
  EXPECT_EQ(ImageFile(disks / "new.img", "::/a.txt"), Pattern(3000, 1));
}

// Two runs started together onto one image, new or already there: never
// both refused, and what the image holds is sound.
TEST(TwoRunsAtOnce, OneOfThemWrites) {
  const std::string missing = MissingFatTools();
  if (!missing.empty()) GTEST_SKIP() << missing;
  TempDir root;
  fs::create_directories(root / "one");
  fs::create_directories(root / "two");
  // Enough files that both runs hold the image while they list them, and
  // few enough that both sets fit in the root when the runs come one after
  // the other.
  for (int i = 0; i < 110; ++i) {
    WriteFile(root / "one" / ("ONE" + std::to_string(i) + ".TXT"), Pattern(200, i));
    WriteFile(root / "two" / ("TWO" + std::to_string(i) + ".TXT"), Pattern(300, i));
  }
  const fs::path image = root / "disk.img";
  const std::string drives = "C=" + root.str() + ";A=" + image.string();
  int bothRefused = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    fs::remove(image);
    if (round % 2) MakeImage(image, 1440);
    const ChildRun one = StartQv({"C:\\one\\*.*", "A:\\", "/0"}, drives, root.path());
    const ChildRun two = StartQv({"C:\\two\\*.*", "A:\\", "/0"}, drives, root.path());
    const int first = WaitFor(one);
    const int second = WaitFor(two);
    ASSERT_TRUE(WIFEXITED(first) && WIFEXITED(second));
    for (int status : {first, second}) {
      EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 70) << WEXITSTATUS(status);
    }
    if (WEXITSTATUS(first) != 0 && WEXITSTATUS(second) != 0) ++bothRefused;
    EXPECT_EQ(CheckImage(image).exitCode, 0) << CheckImage(image).output;
  }
  EXPECT_EQ(bothRefused, 0);
}

}  // namespace
}  // namespace qvtest
