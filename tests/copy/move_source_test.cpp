// A move deletes its sources only where it may: out of a folder that cannot
// be changed nothing is moved and each file's line says so; a delete that
// still fails after the copy leaves the file copied, its source kept, and
// says so on its line and in the summary.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#include "platform/fs/dos_error.h"
#include "support/counting_files.h"
#include "support/qv_run.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

TEST(MoveSource, OutOfAReadOnlyFolderNothingIsMoved) {
  QvRun qv;
  TmpfsMount mount(qv.Drive('C') / "ro", "size=1m");
  QV_REQUIRE_MOUNT(mount);
  WriteFile(mount.path() / "a.dat", "first");
  WriteFile(mount.path() / "b.dat", "second");
  mount.RemountReadOnly();
  const fs::path dst = qv.Drive('D');
  qv.SetWorkingDirectory(mount.path());

  EXPECT_EQ(qv.Run({"*.dat", "d:\\", "/m"}), 5) << qv.Text();
  EXPECT_TRUE(fs::is_empty(dst)) << "copied for a move that cannot be";
  EXPECT_EQ(ReadFile(mount.path() / "a.dat"), "first");
  EXPECT_EQ(qv.FindRow("Moved"), 0) << qv.Text();
  for (const char* name : {"a.dat", "b.dat"}) {
    const int row = qv.FindRow(std::string("-> D:\\") + name);
    EXPECT_NE(qv.Row(row).find("Not moved"), std::string::npos) << qv.Text();
  }
  EXPECT_NE(qv.FindRow("2 file(s) not done"), 0) << qv.Text();
}

// A sticky folder of everyone (as /tmp is), files of another user in it: the
// program run as nobody moves none of them and copies nothing.
TEST(MoveSource, AnotherUsersFilesInAStickyFolderAreNotMoved) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  if (system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "setpriv is not installed";
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  const fs::path shared = dir / "shared";
  const fs::path out = dir / "out";
  fs::create_directories(shared);
  fs::create_directories(out);
  chmod(shared.c_str(), 01777);
  chmod(out.c_str(), 0777);
  WriteFile(shared / "a.dat", "root's");
  chmod((shared / "a.dat").c_str(), 0644);
  const std::string command =
      "cd '" + shared.string() + "' && QV_DRIVES='C=" + dir.str() + ";D=" + out.string() +
      "' setpriv --reuid=65534 --regid=65534 --clear-groups " + QV_BINARY +
      " a.dat d:\\\\ /m </dev/null >'" + (dir / "lines").string() + "' 2>&1";
  const int status = system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 5) << ReadFile(dir / "lines");
  EXPECT_EQ(ReadFile(shared / "a.dat"), "root's");
  EXPECT_TRUE(fs::is_empty(out));
  EXPECT_NE(ReadFile(dir / "lines").find("Not moved"), std::string::npos)
      << ReadFile(dir / "lines");
}

// Services whose deletes are refused, as when another program makes a
// source's folder unchangeable after the move's check.
class RefusingDeletes : public CountingFileServices {
 public:
  using CountingFileServices::CountingFileServices;
  void DeleteFile(const std::string& /*name*/) override {
    throw qv::DosError(qv::err::kPermissionDenied);
  }
};

TEST(MoveSource, ADeleteRefusedAfterTheCopyKeepsTheSourceAndSaysSo) {
  for (const bool sameFolderTwice : {false, true}) {
    SCOPED_TRACE(sameFolderTwice ? "two files" : "one file");
    QvRun qv;
    const fs::path src = qv.Drive('C') / "work";
    qv.Drive('D');
    WriteFile(src / "a.dat", "first");
    if (sameFolderTwice) WriteFile(src / "b.dat", "second");
    qv.wrapFiles = [](qv::FileServices& real) { return std::make_unique<RefusingDeletes>(real); };
    qv.SetWorkingDirectory(src);

    EXPECT_EQ(qv.Run({"*.dat", "d:\\", "/m"}), 5) << qv.Text();
    EXPECT_EQ(ReadFile(src / "a.dat"), "first");
    EXPECT_EQ(ReadFile(qv.Drive('D') / "a.dat"), "first");
    EXPECT_NE(qv.FindRow("Source kept: a.dat could not be deleted"), 0) << qv.Text();
    const int files = sameFolderTwice ? 2 : 1;
    EXPECT_NE(qv.FindRow(std::to_string(files) + " file(s) copied, source kept"), 0) << qv.Text();
    EXPECT_EQ(qv.FindRow("file(s) moved"), 0) << qv.Text();
  }
}

}  // namespace
}  // namespace qvtest
