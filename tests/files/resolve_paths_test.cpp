// Resolution of the source and target words on real directories.

#include "files/resolve_paths.h"

#include <gtest/gtest.h>

#include "files/file_list.h"
#include "run/run.h"
#include "support/qv_run.h"
#include "support/tmpfs_mount.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// Copies of a run's two paths, each as drive, directory and name in that order, for checking after
// Inside has returned.
struct Resolved {
  std::string source[3];
  std::string target[3];
  int outcome;
};

// Puts the two words straight into the run, without a command line, and resolves them. The outcome
// becomes a plain int so that tables can list it; the values match the exit codes in the
// PathErrors test, with 0 for going on.
Resolved Resolve(QvRun& qv, const std::string& source, const std::string& target) {
  Resolved r{};
  qv.Inside([&](qv::Run& run) {
    run.SourceArgument = source;
    run.TargetArgument = target;
    r.outcome = static_cast<int>(qv::ResolvePaths(run));
    r.source[0] = run.SourcePath.Drive;
    r.source[1] = run.SourcePath.Directory;
    r.source[2] = run.SourcePath.Name;
    r.target[0] = run.TargetPath.Drive;
    r.target[1] = run.TargetPath.Directory;
    r.target[2] = run.TargetPath.Name;
  });
  return r;
}

TEST(ResolvePaths, Table) {
  // A source naming a folder gets the mask *.*. Trouble with the target outranks a missing source:
  // c:\missing\*.txt gives 1 with d:, but 4 with its own folder as target and 3 with d:x.
  const struct {
    const char *source, *target;
    const char *sDir, *sName, *tDrive, *tDir, *tName;
    int outcome;
  } cases[] = {
      // Current directory is C:\WORK; C:\WORK\SUB, C:\DATA and D:\NEW exist.
      {"*.txt", "", "\\WORK\\", "*.TXT", "C:", "\\WORK\\", "", 4},
      {"c:\\data", "d:", "\\DATA\\", "*.*", "D:", "\\", "", 0},
      {"C:\\DATA\\", "d:\\new", "\\DATA\\", "*.*", "D:", "\\NEW\\", "", 0},
      {"c:", "d:", "\\WORK\\", "*.*", "D:", "\\", "", 0},
      {".", "d:", "\\WORK\\", "*.*", "D:", "\\", "", 0},
      {".\\", "d:", "\\WORK\\", "*.*", "D:", "\\", "", 0},
      {"..", "d:", "\\WORK\\..\\", "*.*", "D:", "\\", "", 0},
      {"sub\\*.txt", "d:", "SUB\\", "*.TXT", "D:", "\\", "", 0},
      {"a.txt", "b.txt", "\\WORK\\", "A.TXT", "C:", "\\WORK\\", "B.TXT", 0},
      {"c:\\work\\*.*", "C:\\WORK", "\\WORK\\", "*.*", "C:", "\\WORK\\", "", 4},
      {"*.*", "..\\work", "\\WORK\\", "*.*", "C:", "..\\WORK\\", "", 4},
      {"*.*", "c:\\work\\sub\\..", "\\WORK\\", "*.*", "C:", "\\WORK\\SUB\\..\\", "", 4},
      {"\"c:\\my docs\\*.txt\"", "d:", "\\MY DOCS\\", "*.TXT", "D:", "\\", "", 0},
      {"c:\\missing\\*.txt", "d:", "\\MISSING\\", "*.TXT", "D:", "\\", "", 1},
      {"c:\\missing\\*.txt", "c:\\missing\\", "\\MISSING\\", "*.TXT", "C:", "\\MISSING\\", "", 4},
      {"c:\\missing\\*.txt", "d:x", "\\MISSING\\", "*.TXT", "D:", "\\", "X", 3},
      {"\u00e4\u00f6.txt", "d:", "\\WORK\\", "\u00c4\u00d6.TXT", "D:", "\\", "", 0},
  };
  for (const auto& c : cases) {
    QvRun qv;
    const fs::path drive = qv.Drive('C');
    fs::create_directories(drive / "work" / "sub");
    fs::create_directories(drive / "data");
    fs::create_directories(drive / "my docs");
    fs::create_directories(qv.Drive('D') / "new");
    // Words without a folder are resolved from here, which is why "*.txt" comes out in \WORK\.
    qv.SetWorkingDirectory(drive / "work");
    // Ready in case a folder is offered, so that d:x is not created and remains the name X.
    qv.keys.Type("n");
    const Resolved r = Resolve(qv, c.source, c.target);
    const std::string what = std::string(c.source) + " -> " + c.target;
    // Every source in the table is on C:, so the drive has no column there.
    EXPECT_EQ(r.source[0], "C:") << what;
    EXPECT_EQ(r.source[1], c.sDir) << what;
    EXPECT_EQ(r.source[2], c.sName) << what;
    EXPECT_EQ(r.target[0], c.tDrive) << what;
    EXPECT_EQ(r.target[1], c.tDir) << what;
    EXPECT_EQ(r.target[2], c.tName) << what;
    EXPECT_EQ(r.outcome, c.outcome) << what;
  }
}

TEST(ResolvePaths, TwoMissingLevelsGiveTwoOffers) {
  // Each missing level is asked about in turn. A no to the first ends it, leaving the second key
  // unused ("ny"); a no to the second leaves the first folder in place ("yn").
  const struct {
    const char* keys;
    int outcome;
    bool newExists, subExists;
  } cases[] = {{"yy", 0, true, true}, {"ny", 3, false, false}, {"yn", 3, true, false}};
  for (const auto& c : cases) {
    QvRun qv;
    qv.Drive('D');
    qv.keys.Type(c.keys);
    const Resolved r = Resolve(qv, "*.txt", "d:\\new\\sub");
    EXPECT_EQ(r.outcome, c.outcome) << c.keys;
    EXPECT_EQ(fs::exists(qv.Drive('D') / "new"), c.newExists) << c.keys;
    EXPECT_EQ(fs::exists(qv.Drive('D') / "new" / "sub"), c.subExists) << c.keys;
    if (c.outcome == 0) {
      // Once created, the last word is part of the directory and no longer a name.
      EXPECT_EQ(r.target[1], "\\NEW\\SUB\\");
    }
  }
}

// A drive whose folder is missing has no disk in it, as source or target:
// the run ends with "Disk not ready", asks nothing and creates nothing.
TEST(ResolvePaths, ADriveWithoutItsFolderIsNotReady) {
  const struct {
    const char* source;
    const char* target;
  } cases[] = {
      {"a.txt", "r:\\"}, {"a.txt", "r:\\new"},   {"*.txt", "r:new"},
      {"a.txt", "r:"},   {"r:\\*.*", "c:\\out"}, {"r:a.txt", ""},
  };
  for (const auto& c : cases) {
    // /p and /y bracket the risk: one lets questions be asked, the other answers them with yes,
    // and neither may lead to a new folder.
    for (const char* options : {"/p", "/y"}) {
      SCOPED_TRACE(std::string(c.source) + " " + c.target + " " + options);
      QvRun qv;
      WriteFile(qv.Drive('C') / "a.txt", "data");
      // Only the path is formed; the folder is never made, which is what leaves R: without a disk.
      const fs::path missing = qv.Drive('C') / "gone";
      qv.MapDrive('R', missing);
      // A yes lies ready, so a question asked by mistake would create the folder and fail the
      // checks below.
      qv.keys.Type("y");
      EXPECT_EQ(qv.Run({c.source, c.target, options}), 71) << qv.Text();
      EXPECT_NE(qv.FindRow("Disk not ready 71"), 0) << qv.Text();
      // The message names the drive and the folder it stands for.
      const int named = qv.FindRow("qv : R: /");
      EXPECT_NE(named, 0) << qv.Text();
      EXPECT_NE(qv.Row(named).find("gone is not there (not mounted?)"), std::string::npos)
          << qv.Text();
      EXPECT_EQ(qv.FindRow("Create directory"), 0) << qv.Text();
      EXPECT_EQ(qv.keys.Waits(), 0);
      EXPECT_FALSE(fs::exists(missing));
      // For the row with r: as source, the missing c:\out must not have been created before the
      // source was found unusable.
      EXPECT_FALSE(fs::exists(qv.Drive('C') / "out"));
    }
  }
}

TEST(CreateTargetDir, QuestionInBothLayouts) {
  for (bool window : {false, true}) {
    QvRun qv;
    WriteFile(qv.Drive('C') / "a.txt", "a");
    qv.Drive('D');
    // The checks run while the question is waiting for its key. A failed ASSERT leaves only this
    // callback, and the run still gets its y.
    qv.keys.Key("y", [&qv, window] {
      const int row = window ? 23 : qv.FindRow("Create directory");
      ASSERT_NE(row, 0);
      // The 34 cells include the blank after the question mark. The window has a fixed place for
      // the question, row 23 from column 3; in the plain layout its row is searched for.
      EXPECT_EQ(qv.Cells(row, window ? 3 : 1, 34), "Create directory D:\\BACKUP (y/n)? ");
      EXPECT_EQ(qv.Attribute(row, window ? 3 : 1), window ? 0x1C : 0x0C);
      EXPECT_TRUE(qv.Screen().CursorVisible());
    });
    std::vector<std::string> args = {"a.txt", "d:\\backup\\"};
    if (window) args.push_back("/w");
    EXPECT_EQ(qv.Run(args), 0);
    // The question shows the folder in capitals, but it is created as typed, in small letters.
    EXPECT_EQ(ReadFile(qv.Drive('D') / "backup" / "a.txt"), "a");
  }
}

TEST(CreateTargetDir, AnswerYesCreatesSilentlyAndFailuresAreReported) {
  QvRun qv;
  WriteFile(qv.Drive('C') / "a.txt", "a");
  // A file where a folder is needed: nothing can be created below it, so even with /y the run ends
  // with 2.
  WriteFile(qv.Drive('D') / "afile", "x");
  EXPECT_EQ(qv.Run({"a.txt", "d:\\afile\\sub\\", "/y"}), 2);
  EXPECT_NE(qv.FindRow("qv : Could not create directory"), 0);
  EXPECT_NE(qv.FindRow("qv : Target-path not found"), 0);
  EXPECT_EQ(qv.keys.Waits(), 0);

  // A fresh run for the good case: under /0 the folder is still created and the file copied.
  QvRun quiet;
  WriteFile(quiet.Drive('C') / "a.txt", "a");
  quiet.Drive('D');
  EXPECT_EQ(quiet.Run({"a.txt", "d:\\made\\", "/y", "/0"}), 0);
  EXPECT_TRUE(fs::exists(quiet.Drive('D') / "made" / "a.txt"));
}

TEST(CreateTargetDir, AReadOnlyFileSystemCannotTakeTheDirectory) {
  QvRun qv;
  TmpfsMount disk(qv.Drive('C') / "ro", "size=1m");
  QV_REQUIRE_MOUNT(disk);
  disk.RemountReadOnly();
  // D: is the mount itself, so the drive is ready and only creating the folder fails. That gives
  // code 2, not the 71 of a missing disk.
  qv.MapDrive('D', disk.path());
  WriteFile(qv.Drive('C') / "a.txt", "a");
  EXPECT_EQ(qv.Run({"a.txt", "d:\\new\\", "/y"}), 2);
  EXPECT_NE(qv.FindRow("qv : Could not create directory"), 0) << qv.Text();
  EXPECT_FALSE(fs::exists(disk.path() / "new"));
}

TEST(ReadFileNames, CountAndColumnsInBothLayouts) {
  for (bool window : {false, true}) {
    QvRun qv;
    // Each file holds its own name, so the three listed ones have 5 bytes each, 15 in all; the
    // hidden one would add 11. The folder dir.txt matches the mask too but is not counted.
    for (const char* name : {"b.txt", "A.txt", "c.TXT", ".hidden.txt"}) {
      WriteFile(qv.Drive('C') / "work" / name, name);
    }
    fs::create_directories(qv.Drive('C') / "work" / "dir.txt");
    qv.Inside([&](qv::Run& run) {
      if (window) run.options.ApplyOption("/W");
      run.SourcePath = {"C:", "\\WORK\\", "*.TXT"};
      run.TargetPath = {"A:", "\\", ""};
      // The plain layout writes the count on the cursor's row, hence the 5 expected below; the
      // window uses row 23 whatever the cursor says.
      run.console.SetCursor(5, 1);
      EXPECT_EQ(qv::ReadFileNames(run), 3u);
      ASSERT_EQ(run.list.FileCount(), 3u);
      // Names are numbered from 1, in sorted order rather than the order of creation.
      EXPECT_EQ(run.list.Name(1), "A.txt");
      EXPECT_EQ(run.list.Name(3), "c.TXT");
      EXPECT_EQ(run.list.BytesTotal, 5 + 5 + 5);
      EXPECT_EQ(run.columns.ArrowColumn, window ? 24 : 21);
      EXPECT_EQ(run.columns.ResultColumn, window ? 44 : 41);
      const int row = window ? 23 : 5;
      const int column = window ? 3 : 1;
      // Twenty blanks, then the count with a blank on either side, make 23 cells. The colour is
      // read at the blank before the 3.
      EXPECT_EQ(qv.Cells(row, column, 23), std::string(20, ' ') + " 3 ");
      EXPECT_EQ(qv.Attribute(row, column + 20), window ? 0x1E : 0x07);
      EXPECT_EQ(run.console.CursorRow(), window ? 24 : 5);
      EXPECT_EQ(run.console.CursorColumn(), 1);
    });
  }
}

}  // namespace
}  // namespace qvtest
