// What the source mask matches but a run does not copy (folders, hidden
// files) is told in one line after the listing.

#include "files/left_out.h"

#include <gtest/gtest.h>

#include "files/tree_listing.h"
#include "run/run.h"
#include "support/qv_run.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

void MakeSource(QvRun& qv) {
  const fs::path src = qv.Drive('C') / "src";
  WriteFile(src / "a.txt", "a");
  WriteFile(src / ".profile", "p");
  fs::create_directories(src / "sub.txt");
  fs::create_directories(src / ".git");
}

TEST(LeftOut, OneLineSaysWhatTheMaskMatchedButIsNotCopied) {
  const struct {
    std::vector<std::string> args;
    const char* line;  // "" when there is none
  } cases[] = {
      {{"c:\\src\\*.*", "d:\\"}, "qv : 2 folder(s) and 1 hidden file(s) not copied"},
      {{"c:\\src\\*.txt", "d:\\"}, "qv : 1 folder(s) not copied"},
      {{"c:\\src\\.p*", "d:\\"}, "qv : 1 hidden file(s) not copied"},
      {{"c:\\src\\a.*", "d:\\"}, ""},
      {{"c:\\src\\*.*", "d:\\", "/0"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 2 ? " " + c.args[2] : ""));
    QvRun qv;
    MakeSource(qv);
    qv.Drive('D');
    const int code = qv.Run(c.args);
    EXPECT_TRUE(code == 0) << qv.Text();
    const int row = qv.FindRow("not copied");
    if (*c.line == '\0') {
      EXPECT_EQ(row, 0) << qv.Text();
      continue;
    }
    EXPECT_EQ(qv.Row(row), c.line) << qv.Text();
    // After the listing, before the first file's line.
    const int first = qv.FindRow("C:\\SRC\\");
    EXPECT_TRUE(first == 0 || first > row) << qv.Text();
  }
}

TEST(LeftOut, ARunThatCopiesFoldersLeavesOutOnlyHiddenOnes) {
  QvRun qv;
  MakeSource(qv);
  qv.Inside([](qv::Run& run) {
    run.SourcePath = {"C:", "\\SRC\\", "*.*"};
    qv::ListSubfolders(run);
    const qv::LeftOut leftOut = qv::CountLeftOut(run, true);
    EXPECT_EQ(leftOut.folders, 1);
    EXPECT_EQ(leftOut.hiddenFiles, 1);
  });
}

// A run that copies the whole tree (/E) counts what it leaves out in every
// folder: hidden files the mask matches, hidden folders and links to
// folders (whatever their names, as every folder is walked); the folders it
// copies are not counted.
TEST(LeftOut, AWholeTreeCountsWhatItLeavesOutBelowTheTopToo) {
  const struct {
    const char* mask;
    const char* line;
  } cases[] = {
      {"c:\\src\\*.*", "qv : 4 folder(s) and 3 hidden file(s) not copied"},
      {"c:\\src\\*.txt", "qv : 4 folder(s) and 2 hidden file(s) not copied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    QvRun qv;
    const fs::path src = qv.Drive('C') / "src";
    WriteFile(src / "a.txt", "a");
    WriteFile(src / ".profile", "p");
    WriteFile(src / ".git" / "config", "g");
    WriteFile(src / "sub" / "c.txt", "c");
    WriteFile(src / "sub" / ".b.txt", "b");
    WriteFile(src / "sub" / "deeper" / ".d.txt", "d");
    WriteFile(src / "sub" / ".thumbs" / "x.txt", "x");
    WriteFile(qv.Drive('C') / "elsewhere" / "e.txt", "e");
    fs::create_directory_symlink(qv.Drive('C') / "elsewhere", src / "sub" / "deeper" / "lnk");
    fs::create_directory_symlink(qv.Drive('C') / "elsewhere", src / "top link");
    qv.Drive('D');
    EXPECT_EQ(qv.Run({c.mask, "d:\\", "/e"}), 0) << qv.Text();
    const int row = qv.FindRow("not copied");
    ASSERT_NE(row, 0) << qv.Text();
    EXPECT_EQ(qv.Row(row), c.line) << qv.Text();
    EXPECT_TRUE(fs::exists(qv.Drive('D') / "sub" / "c.txt"));
  }
}

}  // namespace
}  // namespace qvtest
