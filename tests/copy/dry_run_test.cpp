// A dry run (/L): every file line tells what would happen, and nothing on
// any drive changes.

#include <gtest/gtest.h>

#include "support/fat_tools.h"
#include "support/file_facts.h"
#include "support/qv_run.h"
#include "support/tmpfs_mount.h"
#include "support/tree_snapshot.h"
#include "support/work_folder_test.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

class DryRun : public WorkFolderTest {};

// Each mode's word on the line; neither folder changes, not even its times.
TEST_F(DryRun, TellsEachFileAndChangesNothing) {
  WriteFile(src / "new.txt", "new");
  WriteFile(src / "exists.txt", "source");
  WriteFile(src / "older.txt", "source");
  WriteFile(dst / "exists.txt", "target");
  WriteFile(dst / "older.txt", "target");
  SetMtime(dst / "older.txt", 1'000'000'000, 0);
  WriteFile(dst / "keep" / "x", "x");
  const struct {
    std::vector<std::string> options;
    const char* newTxt;
    const char* existsTxt;
    const char* olderTxt;
  } cases[] = {
      {{}, "Would copy", "Exists", "Exists"},
      {{"/s"}, "Would copy", "Would skip", "Would skip"},
      {{"/k"}, "Would copy", "Would copy", "Would copy"},
      {{"/u"}, "Would copy", "Would skip", "Exists"},
      {{"/m", "/b"}, "Would move", "Would move", "Would move"},
  };
  const auto before = std::make_pair(SnapshotTree(src), SnapshotTree(dst));
  for (const auto& c : cases) {
    std::vector<std::string> args = {"*.txt", "d:\\", "/l"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const std::string label = ::testing::PrintToString(c.options);
    EXPECT_EQ(qv.Run(args), 0) << label << qv.Text();
    for (const auto& [name, word] :
         {std::pair{"new.txt", c.newTxt}, std::pair{"exists.txt", c.existsTxt},
          std::pair{"older.txt", c.olderTxt}}) {
      const int row = qv.FindRow(std::string("C:\\WORK\\") + name);
      ASSERT_NE(row, 0) << label << qv.Text();
      EXPECT_TRUE(qv.Row(row).ends_with(word)) << label << qv.Row(row);
    }
    EXPECT_NE(qv.FindRow("    Dry run (/L): nothing was changed"), 0) << qv.Text();
    EXPECT_EQ(qv.Text().find("(R)eplace"), std::string::npos) << label;  // nothing asked
    EXPECT_EQ(std::make_pair(SnapshotTree(src), SnapshotTree(dst)), before) << label;
  }
}

// A hidden file at the target's name is an existing target, as for the
// real run, which asks about it.
TEST_F(DryRun, AHiddenTargetIsAnExistingTarget) {
  WriteFile(src / "a.txt", "new");
  WriteFile(dst / ".a.txt", "hidden");
  ASSERT_EQ(qv.Run({"a.txt", "d:\\.a.txt", "/l"}), 0) << qv.Text();
  const int row = qv.FindRow("C:\\WORK\\a.txt");
  ASSERT_NE(row, 0) << qv.Text();
  EXPECT_TRUE(qv.Row(row).ends_with("Exists")) << qv.Row(row);
  EXPECT_EQ(ReadFile(dst / ".a.txt"), "hidden");
}

// The questions of a run are told, not asked; no folder is made, and the
// files that would not fit are named.
TEST_F(DryRun, TellsTheQuestionsAndTheFilesThatWouldNotFit) {
  TmpfsMount small(qv.Drive('C') / "small", "size=64k");
  QV_REQUIRE_MOUNT(small);
  qv.MapDrive('E', small.path());
  WriteFile(src / "a.bin", Pattern(40000, 1));
  WriteFile(src / "b.bin", Pattern(40000, 2));
  EXPECT_EQ(qv.Run({"*.bin", "e:\\new", "/l"}), 0) << qv.Text();
  EXPECT_NE(qv.FindRow("qv : Would ask: Create directory E:\\NEW (y/n)?"), 0) << qv.Text();
  EXPECT_NE(qv.FindRow("qv : Would ask: Not enough disk space for all files, continue anyway"), 0)
      << qv.Text();
  EXPECT_TRUE(qv.Row(qv.FindRow("a.bin")).ends_with("Would copy")) << qv.Text();
  EXPECT_TRUE(qv.Row(qv.FindRow("b.bin")).ends_with("No space")) << qv.Text();
  EXPECT_NE(qv.FindRow("      1 file(s) would not fit"), 0) << qv.Text();
  EXPECT_TRUE(fs::is_empty(small.path()));

  // Without a question it cannot ask (/0), the run would stop: so does the
  // dry run, with the code the run would end with.
  EXPECT_EQ(qv.Run({"*.bin", "e:\\new", "/l", "/0"}), 3);
  EXPECT_TRUE(fs::is_empty(small.path()));
}

// A directory the real run could not create, asked or not, is not told as
// made: the dry run ends as the real run answered yes would, and one that
// the run could create in a folder it would make first is told as made.
TEST_F(DryRun, ADirectoryThatCouldNotBeCreatedEndsTheRunAsItWould) {
  WriteFile(src / "x.jpg", "x");
  const struct {
    std::vector<std::string> args;
    int code;
    std::vector<const char*> lines;  // rows the dry run shows
  } cases[] = {
      // Q: is not mapped: no drive, so no directory there can be made.
      {{"x.jpg", "q:\\"},
       2,
       {"qv : Would ask: Create directory Q:\\ (y/n)?", "qv : Could not create directory",
        "qv : Target-path not found"}},
      {{"x.jpg", "q:\\", "/y"}, 2, {"qv : Could not create directory"}},
      // A folder below one that does not exist either.
      {{"x.jpg", "d:\\none\\sub\\"},
       2,
       {"qv : Would ask: Create directory D:\\NONE\\SUB (y/n)?",
        "qv : Could not create directory"}},
      // Two levels, each offered in turn: the second within the first.
      {{"*.jpg", "d:\\new\\sub"},
       0,
       {"qv : Would ask: Create directory D:\\NEW (y/n)?",
        "qv : Would ask: Create directory D:\\NEW\\SUB (y/n)?"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : ""));
    std::vector<std::string> dry = c.args;
    dry.push_back("/l");
    EXPECT_EQ(qv.Run(dry), c.code) << qv.Text();
    for (const char* line : c.lines) EXPECT_NE(qv.FindRow(line), 0) << line << "\n" << qv.Text();
    EXPECT_EQ(qv.Text().find("Would create directory"), std::string::npos) << qv.Text();
    EXPECT_EQ(qv.Text().find("bytes available on drive Q:"), std::string::npos) << qv.Text();
    EXPECT_TRUE(fs::is_empty(dst));
    // The real run, each question answered yes, ends the same.
    qv.keys.Type("yy");
    EXPECT_EQ(qv.Run(c.args), c.code) << qv.Text();
    fs::remove_all(dst / "new");
  }
}

// With /F each line names the diskette its file would go on; the real run
// puts every file on that image.
TEST_F(DryRun, NamesTheDisketteAsTheRealRunFillsThem) {
  const std::string missing = MissingFatTools();
  if (!missing.empty()) GTEST_SKIP() << missing;
  const fs::path disks = qv.Drive('C') / "disks";
  fs::create_directories(disks);
  qv.MapDrive('A', disks / "set-1.img");
  const size_t sizes[] = {900000, 700000, 600000, 500000, 300000, 200000, 1000};
  for (size_t k = 0; k < std::size(sizes); ++k) {
    WriteFile(src / ("f" + std::to_string(k) + ".bin"),
              Pattern(sizes[k], static_cast<unsigned>(k)));
  }
  ASSERT_EQ(qv.Run({"*.bin", "a:", "/f", "/l"}), 0) << qv.Text();
  EXPECT_TRUE(fs::is_empty(disks));
  std::map<std::string, std::string> said;
  for (size_t k = 0; k < std::size(sizes); ++k) {
    const std::string name = "f" + std::to_string(k) + ".bin";
    const std::string row = qv.Row(qv.FindRow("C:\\WORK\\" + name));
    said[name] = row.substr(row.rfind("Diskette ") + 9);
  }
  EXPECT_NE(qv.FindRow("      3 diskette(s) would be filled"), 0) << qv.Text();

  qv.keys.Type("xx");
  ASSERT_EQ(qv.Run({"*.bin", "a:", "/f"}), 0) << qv.Text();
  for (const auto& [name, diskette] : said) {
    const fs::path image = disks / ("set-" + diskette + ".img");
    EXPECT_EQ(ImageFile(image, "::/" + name).size(), fs::file_size(src / name)) << name;
  }
}

}  // namespace
}  // namespace qvtest
