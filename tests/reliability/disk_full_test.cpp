// Target file systems that give out: full in the middle of a file, and
// read-only. The run ends with the error's number; nothing is lost.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "reliability/fault_support.h"
#include "support/fat_tools.h"
#include "support/file_facts.h"
#include "support/qv_run.h"
#include "support/tmpfs_mount.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// Every entry of the file system but its lost+found, hidden ones included.
std::vector<std::string> EntriesOf(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name != "lost+found") names.push_back(name);
  }
  return names;
}

TEST(DiskFull, InTheMiddleOfAFileLeavesNoPartialCopyAndTheSource) {
  const struct { const char* option; } cases[] = {{"/v"}, {"/m"}, {"/m/v"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    QvRun qv;
    const fs::path src = qv.Drive('C') / "work";
    Ext2Image disk(qv.Drive('D') / "disk", 2 << 20);
    QV_REQUIRE_IMAGE(disk);
    // Just under the free space reported before the copy: the free-space
    // test lets it through, the indirect blocks then take what is left.
    const uint64_t free = disk.FreeBytes();
    ASSERT_GT(free, 100000u);
    const size_t size = static_cast<size_t>(free - 512);
    WriteFile(src / "big.dat", Pattern(size, 11));
    SetMtime(src / "big.dat", 1500000000, 250000000);
    const FileFacts before = FactsOf(src / "big.dat");
    qv.SetWorkingDirectory(src);

    EXPECT_EQ(qv.Run({"big.dat", "d:\\disk\\", c.option}), 61) << qv.Text();
    EXPECT_NE(qv.FindRow("qv : Disk full 61"), 0) << qv.Text();
    EXPECT_EQ(FactsOf(src / "big.dat"), before);
    // Nothing of the copy stays: no partial file, no temporary.
    EXPECT_EQ(EntriesOf(disk.path()), std::vector<std::string>{});
    EXPECT_EQ(qv.FindRow("file(s)"), 0) << "no summary after the trap";
  }
}

TEST(DiskFull, FilesBeforeTheFullOneAreCompleteOnAMove) {
  QvRun qv;
  const fs::path src = qv.Drive('C') / "work";
  Ext2Image disk(qv.Drive('D') / "disk", 2 << 20);
  QV_REQUIRE_IMAGE(disk);
  const uint64_t free = disk.FreeBytes();
  // a.dat fits with room to spare; b.dat is then just under what is left.
  const size_t first = 200000;
  WriteFile(src / "a.dat", Pattern(first, 1));
  WriteFile(src / "b.dat", Pattern(static_cast<size_t>(free - first - 4096), 2));
  const FileFacts second = FactsOf(src / "b.dat");
  qv.SetWorkingDirectory(src);

  EXPECT_EQ(qv.Run({"*.dat", "d:\\disk", "/m"}), 61) << qv.Text();
  EXPECT_FALSE(fs::exists(src / "a.dat"));
  EXPECT_EQ(ReadFile(disk.path() / "a.dat"), Pattern(first, 1));
  EXPECT_EQ(FactsOf(src / "b.dat"), second);
  EXPECT_EQ(EntriesOf(disk.path()), std::vector<std::string>{"a.dat"});
}

// /K where the new copy fits only once the old target is gone: the old one
// goes first only where the copy then certainly fits, counting the file
// system's own blocks. Just short of that (ext2 needs indirect blocks), the
// file is refused for lack of space and the old target stays whole; with
// room to spare it is replaced.
TEST(DiskFull, AReplaceNeverLosesTheOldTarget) {
  const struct {
    const char* what;
    size_t below;  // the new file's length below the free space (+ the old one)
    bool replaced;
  } cases[] = {{"just under the free space", 6 << 10, false},
               {"with room to spare", 400 << 10, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QvRun qv;
    const fs::path src = qv.Drive('C') / "work";
    Ext2Image disk(qv.Drive('D') / "disk", 4 << 20);
    QV_REQUIRE_IMAGE(disk);
    const uint64_t free = disk.FreeBytes();
    const std::string old = Pattern(c.replaced ? 1 << 20 : 100000, 7);
    WriteFile(src / "new.bin", Pattern(static_cast<size_t>(free - c.below), 8));
    WriteFile(disk.path() / "new.bin", old);
    ASSERT_LT(disk.FreeBytes(), free - c.below) << "the new file must not fit beside the old";
    qv.SetWorkingDirectory(src);

    EXPECT_EQ(qv.Run({"new.bin", "d:\\disk", "/k", "/y"}), c.replaced ? 0 : 5) << qv.Text();
    EXPECT_TRUE(ReadFile(disk.path() / "new.bin") ==
                (c.replaced ? ReadFile(src / "new.bin") : old));
    EXPECT_EQ(EntriesOf(disk.path()), std::vector<std::string>{"new.bin"});
    EXPECT_NE(qv.FindRow(c.replaced ? "1 file(s) copied" : "No space"), 0) << qv.Text();
  }
}

// On a diskette image the clusters are counted exactly: the old target goes
// first where the copy then fits, and stays where it would not.
TEST(DiskFull, AReplaceOnADisketteCountsItsClusters) {
  if (const std::string missing = MissingFatTools(); !missing.empty()) GTEST_SKIP() << missing;
  const struct {
    size_t length;
    bool replaced;
  } cases[] = {{1000000, true}, {1457665, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    QvRun qv;
    const fs::path image = qv.Drive('D') / "a.img";
    MakeImage(image, 1440);
    const std::string old = Pattern(800000, 5);
    WriteFile(qv.Drive('D') / "old.bin", old);
    PutOnImage(image, qv.Drive('D') / "old.bin", "::/NEW.BIN");
    qv.MapDrive('A', image);
    WriteFile(qv.Drive('C') / "new.bin", Pattern(c.length, 6));
    qv.SetWorkingDirectory(qv.Drive('C'));

    EXPECT_EQ(qv.Run({"new.bin", "a:\\", "/k", "/y"}), c.replaced ? 0 : 5) << qv.Text();
    EXPECT_TRUE(ImageFile(image, "::/NEW.BIN") == (c.replaced ? Pattern(c.length, 6) : old));
    const CommandResult check = CheckImage(image);
    EXPECT_EQ(check.exitCode, 0) << check.output;
  }
}

TEST(ReadOnlyTarget, EndsWithPermissionDeniedAndChangesNothing) {
  const struct {
    const char* option;
    bool existing;
  } cases[] = {
      {"/k", false}, {"/m", false}, {"/k", true}, {"/b", true}, {"/m/k", true}, {"/0", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.option) + (c.existing ? " over an existing target" : ""));
    QvRun qv;
    const fs::path src = qv.Drive('C') / "work";
    TmpfsMount mount(qv.Drive('D') / "ro", "size=1m");
    QV_REQUIRE_MOUNT(mount);
    WriteFile(src / "a.txt", Pattern(5000, 3));
    WriteFile(mount.path() / "old.txt", "stays");
    if (c.existing) WriteFile(mount.path() / "a.txt", "old contents");
    mount.RemountReadOnly();
    const Tree source = Snapshot(src);
    const Tree target = Snapshot(mount.path());
    qv.SetWorkingDirectory(src);

    EXPECT_EQ(qv.Run({"a.txt", "d:\\ro\\", c.option}), 70) << qv.Text();
    if (std::string(c.option) != "/0") {
      EXPECT_NE(qv.FindRow("qv : Permission denied 70"), 0) << qv.Text();
    }
    EXPECT_EQ(Snapshot(src), source);
    EXPECT_EQ(Snapshot(mount.path()), target);
  }
}

}  // namespace
}  // namespace qvtest
