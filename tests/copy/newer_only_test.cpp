// Updates only (/U): a file is copied where its target is missing or older,
// in the step the target's file system keeps times in.

#include <gtest/gtest.h>

#include "support/fat_tools.h"
#include "support/file_facts.h"
#include "support/qv_run.h"
#include "support/work_folder_test.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

class NewerOnly : public WorkFolderTest {
 protected:
  // A source and its target, each with the content and time given.
  void Pair(const std::string& name, long sourceNs, long targetNs) {
    WriteFile(src / name, "new " + name);
    SetMtime(src / name, kBase + sourceNs / 1'000'000'000, sourceNs % 1'000'000'000);
    if (targetNs < 0) return;
    WriteFile(dst / name, "old " + name);
    SetMtime(dst / name, kBase + targetNs / 1'000'000'000, targetNs % 1'000'000'000);
  }
  static constexpr time_t kBase = 1'600'000'000;
};

TEST_F(NewerOnly, CopiesWhatIsMissingOrOlderAndSkipsTheRest) {
  const struct {
    const char* name;
    long sourceNs, targetNs;  // -1: no target
    bool copied;
  } cases[] = {
      {"missing.txt", 0, -1, true},     {"older.txt", 10'000'000'000, 0, true},
      {"older_by_1ns.txt", 2, 1, true},  // a host folder keeps nanoseconds
      {"same.txt", 5, 5, false},        {"newer.txt", 0, 10'000'000'000, false},
  };
  for (const auto& c : cases) Pair(c.name, c.sourceNs, c.targetNs);
  EXPECT_EQ(qv.Run({"*.txt", "d:\\", "/u", "/k"}), 0) << qv.Text();
  for (const auto& c : cases) {
    EXPECT_EQ(ReadFile(dst / c.name), std::string(c.copied ? "new " : "old ") + c.name) << c.name;
    const int row = qv.FindRow(std::string("C:\\WORK\\") + c.name);
    ASSERT_NE(row, 0) << qv.Text();
    EXPECT_TRUE(qv.Row(row).ends_with(c.copied ? "Copied" : "Skipped")) << qv.Row(row);
  }
  EXPECT_NE(qv.FindRow("      3 file(s) copied"), 0) << qv.Text();
  EXPECT_NE(qv.FindRow("      2 file(s) skipped"), 0) << qv.Text();
}

// An older target is settled by the mode in force: asked about, or backed up
// (/B); an up-to-date one is never asked about, and moves leave its source.
TEST_F(NewerOnly, OlderTargetsFollowTheModeInForce) {
  Pair("older.txt", 10'000'000'000, 0);
  Pair("newer.txt", 0, 10'000'000'000);
  qv.keys.Type("r");
  EXPECT_EQ(qv.Run({"*.txt", "d:\\", "/u"}), 0) << qv.Text();
  EXPECT_EQ(ReadFile(dst / "older.txt"), "new older.txt");
  EXPECT_EQ(qv.Text().find("newer.txt exists!"), std::string::npos) << qv.Text();

  QvRun backup;
  const fs::path from = backup.Drive('C') / "work";
  const fs::path to = backup.Drive('D');
  for (const char* name : {"older.txt", "newer.txt"}) {
    const bool older = name[0] == 'o';
    WriteFile(from / name, "new");
    SetMtime(from / name, kBase + (older ? 10 : 0), 0);
    WriteFile(to / name, "old");
    SetMtime(to / name, kBase + (older ? 0 : 10), 0);
  }
  EXPECT_EQ(backup.Run({"c:\\work\\*.txt", "d:\\", "/u", "/b", "/m"}), 0) << backup.Text();
  EXPECT_EQ(ReadFile(to / "older.txt"), "new");
  EXPECT_EQ(ReadFile(to / "older.BAK"), "old");
  EXPECT_FALSE(fs::exists(from / "older.txt"));
  EXPECT_EQ(ReadFile(to / "newer.txt"), "old");
  EXPECT_EQ(ReadFile(from / "newer.txt"), "new");  // skipped: its source stays
  EXPECT_FALSE(fs::exists(to / "newer.BAK"));
}

// FAT keeps times in two-second steps: a copy there is up to two seconds
// older than its source and still up to date, so a second run copies
// nothing; a source changed since goes again.
TEST_F(NewerOnly, ASecondRunOntoADisketteImageCopiesNothing) {
  const std::string missing = MissingFatTools();
  if (!missing.empty()) GTEST_SKIP() << missing;
  const fs::path image = qv.Drive('C') / "disks" / "stick.img";
  fs::create_directories(image.parent_path());
  qv.MapDrive('A', image);
  const long odd[] = {1'999'999'999, 1'000'000'001, 0};  // an odd second, a fraction, neither
  for (int k = 0; k < 3; ++k) {
    const fs::path file = src / ("f" + std::to_string(k) + ".txt");
    WriteFile(file, "version 1");
    SetMtime(file, kBase + odd[k] / 1'000'000'000, odd[k] % 1'000'000'000);
  }
  ASSERT_EQ(qv.Run({"*.*", "a:", "/u"}), 0) << qv.Text();
  EXPECT_NE(qv.FindRow("      3 file(s) copied"), 0) << qv.Text();

  ASSERT_EQ(qv.Run({"*.*", "a:", "/u"}), 0) << qv.Text();
  EXPECT_EQ(qv.FindRow("Copied"), 0) << qv.Text();
  EXPECT_NE(qv.FindRow("      3 file(s) skipped"), 0) << qv.Text();

  WriteFile(src / "f1.txt", "version 2");
  SetMtime(src / "f1.txt", kBase + 3, 0);
  ASSERT_EQ(qv.Run({"*.*", "a:", "/u", "/k"}), 0) << qv.Text();
  EXPECT_NE(qv.FindRow("      1 file(s) copied"), 0) << qv.Text();
  EXPECT_EQ(ImageFile(image, "::/f1.txt"), "version 2");
  EXPECT_EQ(ImageFile(image, "::/f0.txt"), "version 1");
  const CommandResult fsck = CheckImage(image);
  EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
}

// An update onto a nearly full diskette: the files it leaves as they are
// take no room, so it asks nothing about the room and copies what changed.
TEST_F(NewerOnly, FilesLeftAsTheyAreNeedNoRoom) {
  const std::string missing = MissingFatTools();
  if (!missing.empty()) GTEST_SKIP() << missing;
  const fs::path image = qv.Drive('C') / "disks" / "full.img";
  fs::create_directories(image.parent_path());
  qv.MapDrive('A', image);
  for (int k = 0; k < 5; ++k) {
    const fs::path file = src / ("big" + std::to_string(k) + ".dat");
    WriteFile(file, std::string(270'000, static_cast<char>('a' + k)));
    SetMtime(file, kBase, 0);
  }
  WriteFile(src / "note.txt", "version 1");
  SetMtime(src / "note.txt", kBase, 0);
  ASSERT_EQ(qv.Run({"*.*", "a:", "/u"}), 0) << qv.Text();
  ASSERT_NE(qv.FindRow("      6 file(s) copied"), 0) << qv.Text();

  WriteFile(src / "note.txt", "version 2");
  SetMtime(src / "note.txt", kBase + 10, 0);
  EXPECT_EQ(qv.Run({"*.*", "a:", "/u", "/k"}), 0) << qv.Text();
  EXPECT_EQ(qv.Text().find("Not enough disk space"), std::string::npos) << qv.Text();
  EXPECT_NE(qv.FindRow("      1 file(s) copied"), 0) << qv.Text();
  EXPECT_NE(qv.FindRow("      5 file(s) skipped"), 0) << qv.Text();
  EXPECT_EQ(ImageFile(image, "::/note.txt"), "version 2");
  // The dry run of the same update says the same.
  WriteFile(src / "note.txt", "version 3");
  SetMtime(src / "note.txt", kBase + 20, 0);
  EXPECT_EQ(qv.Run({"*.*", "a:", "/u", "/k", "/l"}), 0) << qv.Text();
  EXPECT_EQ(qv.Text().find("Not enough disk space"), std::string::npos) << qv.Text();
  EXPECT_EQ(qv.Text().find("No space"), std::string::npos) << qv.Text();
  const CommandResult fsck = CheckImage(image);
  EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
}

}  // namespace
}  // namespace qvtest
