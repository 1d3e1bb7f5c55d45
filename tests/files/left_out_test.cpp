// What the source mask matches but a run does not copy (folders, hidden
// files) is told in one line after the listing.

#include "files/left_out.h"

#include <gtest/gtest.h>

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
    const qv::LeftOut leftOut = qv::CountLeftOut(run, true);
    EXPECT_EQ(leftOut.folders, 1);
    EXPECT_EQ(leftOut.hiddenFiles, 1);
  });
}

}  // namespace
}  // namespace qvtest
