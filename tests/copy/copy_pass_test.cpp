// Copies and moves end to end in the plain layout, on real directories.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "copy/copy_file.h"
#include "run/run.h"
#include "support/file_facts.h"
#include "support/qv_run.h"
#include "support/tmpfs_mount.h"
#include "support/work_folder_test.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// Each test lays out files on real directories that stand for drives C: and D:, runs one command
// line to its end, and then checks three things: the files left behind, the exit code and the
// cells on the screen. Keys and hooks are queued before the run, because nothing can be typed once
// it has started; a hook can change a file or look at the screen in mid-run. Most tests share the
// fixture's folders, src shown as C:\WORK and dst as the root of D:. Tests that repeat a run over
// several cases mostly build a new QvRun for each, so that no files, keys or screen text carry
// over.
class CopyRun : public WorkFolderTest {};

TEST_F(CopyRun, CopiesWithTimeAndPermissionsAndVerifies) {
  WriteFile(src / "a.txt", Pattern(100000, 1));
  // *.txt has to match this name too, so matching ignores case, and a file without data must still
  // give a target.
  WriteFile(src / "Empty.TXT", "");
  WriteFile(src / "skip.doc", "not matched");
  SetMtime(src / "a.txt", 1000000000, 123456789);
  // The mode is set last, since a read-only file could no longer be filled by an ordinary user.
  // The copy has the same problem: it must end up 0444 and yet receive its data and time.
  chmod((src / "a.txt").c_str(), 0444);

  EXPECT_EQ(qv.Run({"*.txt", "d:\\", "/v"}), 0);

  EXPECT_EQ(ReadFile(dst / "a.txt"), Pattern(100000, 1));
  EXPECT_TRUE(fs::exists(dst / "Empty.TXT"));
  EXPECT_FALSE(fs::exists(dst / "skip.doc"));
  const struct stat copy = StatOf(dst / "a.txt");
  EXPECT_TRUE(SameMtime(copy, StatOf(src / "a.txt")));
  EXPECT_EQ(copy.st_mode & 07777, 0444u);

  // File lines: source, arrow at ArrowColumn, target, result in light green.
  const int row = qv.FindRow("C:\\WORK\\a.txt");
  ASSERT_NE(row, 0) << qv.Text();
  // Columns count from 1. The folder takes columns 1 to 8 and a name field of 12 characters takes
  // 9 to 20, so the blank that opens " -> " stands in column 21 even though a.txt is shorter than
  // its field.
  const int arrow = 2 + 6 + 13;  // "C:" + "\WORK\" + 13
  // 21 + 2 + 1 + 17 = 41: the arrow fills 21 to 24, "D:\" 25 to 27, the name field 28 to 39, and a
  // blank stands in 40. Other tests here use 41, or 40 as a string offset, for the same column.
  const int result = arrow + 2 + 1 + 17;
  EXPECT_EQ(qv.Row(row).substr(arrow - 1, 4 + 8), " -> D:\\a.txt");
  EXPECT_EQ(qv.Row(row).substr(result - 1), "Copied");
  EXPECT_EQ(qv.Attribute(row, result), 0x0A);
  EXPECT_NE(qv.FindRow("      2 file(s) copied"), 0);
  EXPECT_NE(qv.FindRow(" bytes available on drive C:"), 0);
  EXPECT_NE(qv.FindRow(" bytes available on drive D:"), 0);
  // The total bar on the top row: full, light green, then " 100 %" in white.
  std::string full;
  // The bar covers columns 10 to 69 and the percentage starts with a blank in 70, so its colour is
  // read at 71, on the first digit.
  for (int i = 0; i < 60; ++i) full += "\u2593";
  EXPECT_EQ(qv.Cells(1, 10, 60), full);
  EXPECT_EQ(qv.Attribute(1, 10), 0x0A);
  EXPECT_EQ(qv.Cells(1, 70, 6), " 100 %");
  EXPECT_EQ(qv.Attribute(1, 71), 0x0F);
}

TEST_F(CopyRun, NamesKeepTheirBytesAndCaseEvenWhenNotUtf8) {
  const std::string latin1 = "caf\xe9 Notes.TxT";  // not valid UTF-8
  const std::string accented = "\u00e4rger.txt";
  WriteFile(src / latin1, "a");
  WriteFile(src / accented, "b");
  // The target must carry the same bytes as the source name. Only the screen replaces the byte it
  // cannot decode with a question mark; a name rebuilt from the screen text would fail the
  // look-ups below.
  EXPECT_EQ(qv.Run({"*.txt", "d:\\"}), 0) << qv.Text();
  EXPECT_EQ(ReadFile(dst / latin1), "a");
  EXPECT_EQ(ReadFile(dst / accented), "b");
  EXPECT_NE(qv.FindRow("C:\\WORK\\caf? Notes.TxT"), 0) << qv.Text();  // shown, not garbled
  EXPECT_NE(qv.FindRow("C:\\WORK\\\u00e4rger.txt"), 0) << qv.Text();
}

// A target name typed with "*" or "?" is no name a file can take, as on a
// diskette: the file is not done, nothing of that name is made, the source
// stays (a copy, and a move that would rename).
TEST_F(CopyRun, ATargetNameWithWildcardsMakesNoFile) {
  WriteFile(src / "a.txt", "a");
  for (const char* target : {"d:\\*.bak", "c:\\work\\a?.txt"}) {
    for (const char* mode : {"/k", "/m"}) {
      EXPECT_EQ(qv.Run({"a.txt", target, mode}), 5) << target << mode << qv.Text();
      EXPECT_TRUE(qv.Row(qv.FindRow("C:\\WORK\\a.txt")).ends_with("Bad file name")) << qv.Text();
      EXPECT_EQ(ReadFile(src / "a.txt"), "a");
      EXPECT_TRUE(fs::is_empty(dst)) << target;
      EXPECT_FALSE(fs::exists(src / "a?.txt")) << target;
    }
  }
}

// A log names a file made under a typed name by that name as it was typed,
// which is the name the file has.
TEST_F(CopyRun, ALogNamesATypedTargetAsTyped) {
  WriteFile(src / "a.txt", "a");
  EXPECT_EQ(qv.Run({"a.txt", "d:\\New Name.Txt"}), 0) << qv.Text();
  EXPECT_EQ(ReadFile(dst / "New Name.Txt"), "a");
  ASSERT_EQ(qv.sink.fileLinePaths.size(), 1u);
  EXPECT_EQ(qv.sink.fileLinePaths[0], "C:\\WORK\\a.txt -> D:\\New Name.Txt");
}

TEST_F(CopyRun, MoveWithinADriveRenames) {
  WriteFile(src / "m.dat", "move me");
  fs::create_directories(qv.Drive('C') / "dest");
  // A rename keeps the inode and a copy gets a new one, so comparing the numbers shows that no
  // data was copied. It must be read now, as the source path is gone after the run.
  const ino_t inode = StatOf(src / "m.dat").st_ino;
  EXPECT_EQ(qv.Run({"m.dat", "c:\\dest", "/m", "/v"}), 0);
  EXPECT_FALSE(fs::exists(src / "m.dat"));
  EXPECT_EQ(StatOf(qv.Drive('C') / "dest" / "m.dat").st_ino, inode);
  EXPECT_NE(qv.FindRow("Moved"), 0);
  EXPECT_NE(qv.FindRow("1 file(s) moved"), 0);
  EXPECT_NE(qv.FindRow(" bytes available on drive C:"), 0);
  EXPECT_EQ(qv.FindRow(" bytes available on drive D:"), 0);  // one drive, one line
}

// A moved link gives the target the file's contents and goes; the file it
// leads to stays as it was, within a drive as across drives.
TEST_F(CopyRun, MovedSymbolicLinkLeavesTheFileItLeadsTo) {
  // Within C: a plain rename would move the link itself, and its relative "real.dat" would then
  // lead nowhere from dest. The pattern takes only link.txt, so real.dat is never a source of its
  // own.
  for (const char* target : {"c:\\dest", "d:\\"}) {
    SCOPED_TRACE(target);
    // Both rounds use the fixture's one set of drives, and the first round uses up the link, so
    // the folders are rebuilt each time.
    fs::remove_all(qv.Drive('C') / "dest");
    fs::create_directories(qv.Drive('C') / "dest");
    fs::remove_all(src);
    fs::create_directories(src);
    WriteFile(src / "real.dat", "the data");
    chmod((src / "real.dat").c_str(), 0444);
    fs::create_symlink("real.dat", src / "link.txt");
    EXPECT_EQ(qv.Run({"*.txt", target, "/m", "/v"}), 0) << qv.Text();
    const fs::path moved = (target[0] == 'c' ? qv.Drive('C') / "dest" : dst) / "link.txt";
    EXPECT_FALSE(fs::is_symlink(moved));
    EXPECT_EQ(ReadFile(moved), "the data");
    // symlink_status looks at the link without following it, so a link left behind is found
    // wherever it leads.
    EXPECT_FALSE(fs::exists(fs::symlink_status(src / "link.txt")));
    EXPECT_EQ(ReadFile(src / "real.dat"), "the data");
    // chmod follows links, so changing permissions through link.txt before deleting it would show
    // up in this mode.
    EXPECT_EQ(StatOf(src / "real.dat").st_mode & 07777, 0444u);
    EXPECT_NE(qv.FindRow("1 file(s) moved"), 0) << qv.Text();
  }
}

TEST_F(CopyRun, MoveAcrossDrivesCopiesThenDeletesTheSource) {
  WriteFile(src / "m.dat", Pattern(70000, 3));
  // Deleting a file needs write permission on its folder, not on the file, so a read-only source
  // must not hold up the move.
  chmod((src / "m.dat").c_str(), 0400);
  EXPECT_EQ(qv.Run({"*.dat", "d:\\", "/m"}), 0);
  EXPECT_FALSE(fs::exists(src / "m.dat"));
  EXPECT_EQ(ReadFile(dst / "m.dat"), Pattern(70000, 3));
  EXPECT_EQ(qv.Attribute(qv.FindRow("Moved"), 41), 0x0F);
}

TEST_F(CopyRun, MoveAcrossFileSystemsOfOneDriveFallsBackToCopy) {
  // Source and target share the letter C:, so the move looks like a rename, but the system refuses
  // to rename across file systems. The data must then be copied and the source deleted.
  TmpfsMount mount(qv.Drive('C') / "mnt", "size=4m");
  QV_REQUIRE_MOUNT(mount);
  WriteFile(src / "m.dat", Pattern(50000, 4));
  EXPECT_EQ(qv.Run({"m.dat", "c:\\mnt\\", "/m"}), 0);
  EXPECT_FALSE(fs::exists(src / "m.dat"));
  EXPECT_EQ(ReadFile(mount.path() / "m.dat"), Pattern(50000, 4));
  EXPECT_NE(qv.FindRow("1 file(s) moved"), 0) << qv.Text();
}

TEST_F(CopyRun, ExistingTargetModes) {
  // The keys are the answers typed at the prompt, and stay empty where the option alone decides.
  // In "xA" the x is no valid answer and is passed over, then A aborts; the capitals show that
  // case does not matter.
  const struct {
    const char* option;
    const char* keys;
    const char* expectTarget;
    bool backup;
    int exit = 0;  // a stop with the file left undone is not a success
  } cases[] = {
      {"/S", "", "old", false},      {"/K", "", "new", false},  {"/B", "", "new", true},
      {"/P", "r", "new", false},     {"/P", "S", "old", false}, {"/P", "b", "new", true},
      {"/P", "xA", "old", false, 5}, {"/0", "", "new", true},
  };
  for (const auto& c : cases) {
    QvRun run;
    fs::path from = run.Drive('C') / "s";
    fs::path to = run.Drive('D');
    WriteFile(from / "r.txt", "new");
    WriteFile(to / "r.txt", "old");
    // The old target is read-only in every case, so replacing it and backing it up must both work
    // in spite of its mode.
    chmod((to / "r.txt").c_str(), 0444);
    run.keys.Type(c.keys);
    EXPECT_EQ(run.Run({"c:\\s\\*.txt", "d:\\", c.option}), c.exit) << c.option << c.keys;
    EXPECT_EQ(ReadFile(to / "r.txt"), c.expectTarget) << c.option << c.keys;
    EXPECT_EQ(fs::exists(to / "r.BAK"), c.backup) << c.option << c.keys;
    if (c.backup) {
      EXPECT_EQ(ReadFile(to / "r.BAK"), "old");
    }
  }
}

TEST_F(CopyRun, PromptQuestionStandsOnTheFileLine) {
  WriteFile(src / "r.txt", "new");
  WriteFile(dst / "r.txt", "old");
  // The hook runs while the question waits for its key, the only time the question is on the
  // screen. After the answer the file line takes its place, which the checks after the run rely
  // on.
  qv.keys.Key("s", [this] {
    const int row = qv.FindRow("r.txt exists!");
    EXPECT_NE(row, 0);
    EXPECT_EQ(qv.Row(row), "r.txt exists! (R)eplace, (S)kip, (B)ackup, (A)bort, stop (P)rompt?");
    EXPECT_EQ(qv.Attribute(row, 1), 0x07);
    EXPECT_TRUE(qv.Screen().CursorVisible());
  });
  EXPECT_EQ(qv.Run({"*.txt", "d:\\"}), 0);
  EXPECT_EQ(qv.FindRow("exists!"), 0);
  const int row = qv.FindRow("C:\\WORK\\r.txt");
  EXPECT_EQ(qv.Row(row).substr(40), "Skipped");
  EXPECT_EQ(qv.Attribute(row, 41), 0x04);
  EXPECT_NE(qv.FindRow("      1 file(s) skipped"), 0);
}

// `yes |`: from a stream, a long run of keys that answer nothing ends the
// question as the end of input does; at a terminal every key is waited out.
TEST(IgnoredKeys, ALongRunFromAStreamEndsTheQuestion) {
  const struct {
    bool fromStream;
    int ignored;
    int code;
    const char* target;
  } cases[] = {{true, 150, 5, "old"}, {true, 99, 0, "new"}, {false, 150, 0, "new"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.ignored) + (c.fromStream ? " piped" : " typed"));
    QvRun qv;
    WriteFile(qv.Drive('C') / "r.txt", "new");
    WriteFile(qv.Drive('D') / "r.txt", "old");
    qv.keys.fromStream = c.fromStream;
    qv.keys.Type(std::string(static_cast<size_t>(c.ignored), 'y') + "r");
    EXPECT_EQ(qv.Run({"r.txt", "d:\\"}), c.code) << qv.Text();
    EXPECT_EQ(ReadFile(qv.Drive('D') / "r.txt"), c.target);
    EXPECT_EQ(qv.FindRow("Aborted by user") != 0, c.code == 5) << qv.Text();
  }
}

TEST_F(CopyRun, StopPromptSetsThePolicyForLaterFiles) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    WriteFile(src / name, "new");
    WriteFile(dst / name, "old");
  }
  // The p leads to a second question, and the s answers it for a.txt and for all files after it.
  qv.keys.Type("ps");
  EXPECT_EQ(qv.Run({"*.txt", "d:\\"}), 0);
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) EXPECT_EQ(ReadFile(dst / name), "old");
  EXPECT_EQ(qv.keys.Waits(), 2);  // two questions for the first file only
  EXPECT_NE(qv.FindRow("3 file(s) skipped"), 0);
}

TEST_F(CopyRun, AbortAtThePromptStopsAfterTheFileLine) {
  for (const char* name : {"a.txt", "b.txt"}) {
    WriteFile(src / name, "new");
    WriteFile(dst / name, "old");
  }
  // Here the second question is answered with abort. The message must stand directly below the
  // line of a.txt, and b.txt must get no line at all.
  qv.keys.Type("pa");
  EXPECT_EQ(qv.Run({"*.txt", "d:\\"}), 5);
  EXPECT_EQ(ReadFile(dst / "a.txt"), "old");
  const int row = qv.FindRow("Aborted by user");
  ASSERT_NE(row, 0);
  EXPECT_NE(qv.Row(row - 1).find("a.txt"), std::string::npos);
  EXPECT_EQ(qv.FindRow("C:\\WORK\\b.txt"), 0);
}

TEST_F(CopyRun, BackupReplacesAnOlderBackup) {
  WriteFile(src / "report.txt", "newest");
  WriteFile(dst / "report.txt", "current");
  WriteFile(dst / "report.BAK", "oldest");
  WriteFile(src / "readme", "r2");
  WriteFile(dst / "readme", "r1");
  // The contents move along by one: "current" goes to report.BAK, "newest" takes its place, and
  // "oldest" is lost. A name without an extension, such as readme, gets .BAK added.
  EXPECT_EQ(qv.Run({"*.*", "d:\\", "/b"}), 0);
  EXPECT_EQ(ReadFile(dst / "report.txt"), "newest");
  EXPECT_EQ(ReadFile(dst / "report.BAK"), "current");
  EXPECT_EQ(ReadFile(dst / "readme.BAK"), "r1");
}

TEST_F(CopyRun, AReadOnlyOlderBackupStopsTheRunWithTheTargetInPlace) {
  WriteFile(src / "report.txt", "newest");
  WriteFile(dst / "report.txt", "current");
  WriteFile(dst / "report.BAK", "oldest");
  // Linux would let a rename or delete remove this file, since only the folder's permissions
  // count, so the refusal has to come from the program. It must also come before report.txt is
  // renamed or overwritten.
  chmod((dst / "report.BAK").c_str(), 0444);
  EXPECT_EQ(qv.Run({"report.txt", "d:\\", "/b"}), 70);
  EXPECT_NE(qv.FindRow("qv : Permission denied 70"), 0) << qv.Text();
  EXPECT_EQ(ReadFile(dst / "report.txt"), "current");
  EXPECT_EQ(ReadFile(dst / "report.BAK"), "oldest");
}

TEST_F(CopyRun, BackupOfABakFileKeepsItsContents) {
  WriteFile(src / "notes.bak", "new");
  WriteFile(dst / "notes.bak", "old");
  // Replacing the extension would give notes.BAK, which is the target itself when case is ignored.
  // The backup therefore gets .BAK added to the full name.
  EXPECT_EQ(qv.Run({"notes.bak", "d:\\", "/b"}), 0);
  EXPECT_EQ(ReadFile(dst / "notes.bak"), "new");
  EXPECT_EQ(ReadFile(dst / "notes.bak.BAK"), "old");
}

TEST_F(CopyRun, BackupNeverDeletesTheSourceItself) {
  WriteFile(src / "a.bak", "source");
  WriteFile(src / "a.txt", "old target");
  // The usual backup name for a.txt is a.BAK, which matches the source a.bak when case is ignored.
  // Making room for that backup would destroy the file about to be copied, so the longer name is
  // used.
  EXPECT_EQ(qv.Run({"a.bak", "a.txt", "/b"}), 0);
  EXPECT_EQ(ReadFile(src / "a.bak"), "source");
  // The named target exists spelled as typed: it keeps that spelling.
  EXPECT_EQ(ReadFile(src / "a.txt"), "source");
  EXPECT_EQ(ReadFile(src / "a.txt.BAK"), "old target");
}

TEST(SameFile, TargetThatIsTheSourceIsNeverTouched) {
  // The source is reached by its own name, by a hard link and by a path through the parent folder
  // in other capitals. Comparing names would miss the link, and writing through it would destroy
  // the shared data. /k matters because it replaces without asking.
  for (const char* target : {"same.txt", "link.txt", "..\\work\\same.txt"}) {
    QvRun run;
    fs::path dir = run.Drive('C') / "work";
    WriteFile(dir / "same.txt", "precious");
    fs::create_hard_link(dir / "same.txt", dir / "link.txt");
    run.SetWorkingDirectory(dir);
    EXPECT_EQ(run.Run({"same.txt", target, "/k"}), 111) << target;
    EXPECT_EQ(ReadFile(dir / "same.txt"), "precious") << target;
    EXPECT_EQ(run.sink.bells, 1);
    EXPECT_NE(run.FindRow("qv : Impossible error 111"), 0) << run.Text();
  }
}

TEST_F(CopyRun, SourceRemovedAfterListingIsNotDone) {
  WriteFile(src / "gone.txt", "x");
  WriteFile(dst / "gone.txt", "old");
  // The prompt comes after the listing and before the copy, so its hook can remove the source
  // exactly in between. The loss is told on the file's line without a bell, unlike errors that end
  // the run.
  qv.keys.Key("r", [this] { fs::remove(src / "gone.txt"); });
  EXPECT_EQ(qv.Run({"*.txt", "d:\\"}), 5);
  EXPECT_EQ(qv.sink.bells, 0);
  EXPECT_NE(qv.Row(qv.FindRow("gone.txt")).find("File not found"), std::string::npos) << qv.Text();
}

TEST_F(CopyRun, EscapeDuringABlockDeletesThePartialCopy) {
  WriteFile(src / "big.dat", Pattern(100000, 5));
  WriteFile(dst / "big.dat", "old");
  qv.keys.PressDuringCopy("\x1b", 1);  // the entry's own poll first, then block 1
  EXPECT_EQ(qv.Run({"big.dat", "d:\\", "/b"}), 5);
  // The old target had already become big.BAK when the copy began. Once the partial copy is
  // deleted, nothing has the name big.dat on D:, and the old contents remain only in the backup.
  EXPECT_FALSE(fs::exists(dst / "big.dat"));
  EXPECT_EQ(ReadFile(dst / "big.BAK"), "old");
  EXPECT_EQ(ReadFile(src / "big.dat"), Pattern(100000, 5));
  EXPECT_NE(qv.FindRow("Aborted by user"), 0);
  EXPECT_EQ(qv.FindRow("file(s) copied"), 0);
  EXPECT_NE(qv.FindRow("      1 file(s) not done"), 0) << qv.Text();
}

TEST_F(CopyRun, EscapeDuringTheLastBlockLetsTheCopyFinish) {
  WriteFile(src / "small.dat", Pattern(1000, 6));
  WriteFile(src / "zz.dat", "after");
  // The same moment as in the test above, but 1000 bytes fit in one block, so nothing is left to
  // interrupt when Escape is seen.
  qv.keys.PressDuringCopy("\x1b", 1);
  EXPECT_EQ(qv.Run({"*.dat", "d:\\"}), 0);
  EXPECT_EQ(ReadFile(dst / "small.dat"), Pattern(1000, 6));
  EXPECT_EQ(ReadFile(dst / "zz.dat"), "after");  // the Escape was used up
  EXPECT_NE(qv.FindRow("2 file(s) copied"), 0);
}

TEST_F(CopyRun, EscapeBeforeAnEntryStopsBeforeTouchingIt) {
  WriteFile(src / "a.dat", "a");
  WriteFile(src / "b.dat", "b");
  // With 0 the key arrives at the first poll, made before the entry is started. Under /m this
  // means the source must still be there.
  qv.keys.PressDuringCopy("\x1b", 0);
  EXPECT_EQ(qv.Run({"*.dat", "d:\\", "/m"}), 5);
  EXPECT_TRUE(fs::exists(src / "a.dat"));
  EXPECT_FALSE(fs::exists(dst / "a.dat"));
  EXPECT_FALSE(fs::exists(dst / "b.dat"));
  const int row = qv.FindRow("Aborted by user");
  ASSERT_NE(row, 0);
  EXPECT_EQ(qv.Attribute(row, 1), 0x0C);
}

// A hidden target (a name that starts with a dot) is an existing target like
// any other: asked about, or settled by /K, /B and /S; never replaced
// unasked, and a replace keeps no bytes of the old file.
TEST_F(CopyRun, AHiddenTargetIsAnExistingTarget) {
  const std::string old(1000, 'o');
  const struct {
    const char* options;
    const char* answer;
    const char* left;    // what .SECRET holds afterwards
    const char* backup;  // the old file's backup name, or nothing
  } cases[] = {
      {"/k", "", "short", nullptr}, {"/s", "", nullptr, nullptr}, {"/b", "", "short", ".BAK"},
      {"", "r", "short", nullptr},  {"", "s", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " answer " + c.answer);
    for (const auto& entry : fs::directory_iterator(src)) fs::remove(entry.path());
    WriteFile(src / "a.txt", "short");
    WriteFile(src / ".SECRET", old);
    qv.keys.Type(c.answer);
    std::vector<std::string> args = {"a.txt", ".secret"};
    if (*c.options) args.push_back(c.options);
    EXPECT_EQ(qv.Run(args), 0) << qv.Text();
    EXPECT_EQ(ReadFile(src / ".SECRET"), c.left ? c.left : old);
    if (c.backup) {
      EXPECT_EQ(ReadFile(src / c.backup), old);
    }
    // Asked exactly where an answer was given: a question without one
    // would have ended the run.
    EXPECT_EQ(qv.keys.Left(), 0u) << qv.Text();
  }
}

// A folder at a target's name, or at the name its backup needs, is neither
// replaced nor renamed: that file's line says what stands there, and the run
// goes on with the others.
TEST_F(CopyRun, AFolderAtTheTargetPathIsALineOfItsOwn) {
  const struct {
    const char* options;
    const char* folder;
    const char* said;
  } cases[] = {
      {"/k", "x.txt", "File already exists"},   {"/b", "x.txt", "File already exists"},
      {"/m/k", "x.txt", "File already exists"}, {"/b", "x.BAK", "Permission denied"},
      {"/m/b", "x.BAK", "Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " folder " + c.folder);
    QvRun run;
    const fs::path from = run.Drive('C') / "work";
    const fs::path to = run.Drive('D');
    WriteFile(from / "x.txt", "x");
    WriteFile(from / "y.txt", "y");
    fs::create_directories(to / c.folder / "inside");
    if (std::string(c.folder) != "x.txt") WriteFile(to / "x.txt", "old x");
    run.SetWorkingDirectory(from);

    EXPECT_EQ(run.Run({"*.txt", "d:\\", c.options}), 5) << run.Text();
    EXPECT_TRUE(fs::exists(to / c.folder / "inside"));
    EXPECT_EQ(ReadFile(from / "x.txt"), "x");
    EXPECT_EQ(ReadFile(to / "y.txt"), "y");
    if (std::string(c.folder) != "x.txt") {
      EXPECT_EQ(ReadFile(to / "x.txt"), "old x");
    }
    const int row = run.FindRow("-> D:\\x.txt");
    EXPECT_NE(run.Row(row).find(c.said), std::string::npos) << run.Text();
    EXPECT_NE(run.FindRow("1 file(s) not done"), 0) << run.Text();
  }
}

TEST_F(CopyRun, DiskFullAtCreationIsReportedWithTheSourceUntouched) {
  TmpfsMount mount(qv.Drive('D') / "tiny", "size=1m,nr_inodes=2");
  QV_REQUIRE_MOUNT(mount);
  WriteFile(mount.path() / "filler", "");  // the root takes one inode, this the other
  WriteFile(src / "a.txt", "data");
  // The mount has bytes free but no inode, so a check of free space finds room and the failure
  // comes only when the target is created. With /m the source must outlive it.
  EXPECT_EQ(qv.Run({"a.txt", "d:\\tiny\\", "/m"}), 61) << qv.Text();
  EXPECT_NE(qv.FindRow("qv : Disk full 61"), 0);
  EXPECT_EQ(ReadFile(src / "a.txt"), "data");
}

TEST(Verify, ComparesLengthAndTheLastKilobyteOnly) {
  QvRun qv;
  const fs::path c = qv.Drive('C');
  // In 5000 bytes the last 1024 start at offset 3976: a change at 10 goes unseen and one at 4990
  // is found. A file of 1000 bytes is shorter than that, so even its first byte counts.
  std::string base = Pattern(5000, 7);
  std::string early = base;
  early[10] ^= 1;
  std::string late = base;
  late[4990] ^= 1;
  std::string small = Pattern(1000, 8);
  std::string smallChanged = small;
  smallChanged[0] ^= 1;
  WriteFile(c / "base", base);
  WriteFile(c / "early", early);
  WriteFile(c / "late", late);
  WriteFile(c / "short", base.substr(0, 4999));
  WriteFile(c / "small", small);
  WriteFile(c / "small2", smallChanged);
  WriteFile(c / "empty1", "");
  WriteFile(c / "empty2", "");
  qv.Inside([](qv::Run& run) {
    EXPECT_TRUE(qv::VerifyCopy(run, "C:\\base", "C:\\early"));
    EXPECT_FALSE(qv::VerifyCopy(run, "C:\\base", "C:\\late"));
    EXPECT_FALSE(qv::VerifyCopy(run, "C:\\base", "C:\\short"));
    EXPECT_FALSE(qv::VerifyCopy(run, "C:\\small", "C:\\small2"));
    EXPECT_TRUE(qv::VerifyCopy(run, "C:\\empty1", "C:\\empty2"));
  });
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// A move within a drive checks the length only; a source that grew after it
// was listed fails that check. The failure must read as one without colour,
// be counted, and end the run non-zero.
TEST(FailedCheck, IsToldInWordsCountedAndEndsNonZero) {
  for (const bool window : {false, true}) {
    QvRun qv;
    const fs::path src = qv.Drive('C') / "work";
    WriteFile(src / "a.dat", "listed");
    WriteFile(src / "b.dat", "fine");
    fs::create_directories(qv.Drive('C') / "out");
    qv.SetWorkingDirectory(src);
    // No key is typed; the hook alone runs at the first poll, after the listing and before a.dat
    // is moved. The file grows from 6 bytes to 18, so its length no longer agrees with the listed
    // one.
    qv.keys.PressDuringCopy("", 0, [&] { WriteFile(src / "a.dat", "listed, then grown"); });
    std::vector<std::string> args = {"*.dat", "c:\\out", "/m", "/v"};
    if (window) args.push_back("/w");
    EXPECT_EQ(qv.Run(args), 5);
    if (window) {
      const std::vector<uint8_t>& last = qv.sink.screensAtWaits.back();
      // Each cell has two bytes, the character first and then its attribute. The range is row 22,
      // columns 2 to 78, and the loop below steps by two to keep only the characters.
      const std::string bar(last.begin() + (21 * 80 + 1) * 2, last.begin() + (21 * 80 + 78) * 2);
      std::string text;
      for (size_t k = 0; k < bar.size(); k += 2) text += bar[k];
      EXPECT_NE(text.find("Check failed:   1"), std::string::npos) << text;
    } else {
      const int row = qv.FindRow("a.dat");
      EXPECT_NE(qv.Row(row).find("Check failed"), std::string::npos) << qv.Text();
      EXPECT_NE(qv.FindRow("      1 file(s) failed the check"), 0) << qv.Text();
      // Only b.dat is counted here: a file that fails its check is not also counted as moved.
      EXPECT_NE(qv.FindRow("      1 file(s) moved"), 0) << qv.Text();
    }
  }
}

}  // namespace
}  // namespace qvtest
