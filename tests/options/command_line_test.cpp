// The command line as a Linux user types it: path words, words the shell
// expanded, --help and --version.

#include <gtest/gtest.h>

#include "options/option_sources.h"
#include "run/run.h"
#include "support/qv_run.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// Most tests type their words from C:\home, which is both the working directory and HOME, with D
// as a second drive to copy to. Tests that loop over runs build their own QvRun instead, and none
// of the fixture's directories or settings apply to those.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    home = qv.Drive('C') / "home";
    fs::create_directories(home / "photos");
    fs::create_directories(qv.Drive('D') / "backup");
    qv.SetWorkingDirectory(home);
    qv.process.env["HOME"] = home.string();
  }
  QvRun qv;
  fs::path home;
};

TEST_F(CommandLine, PathWordsAreNamedByTheirDrive) {
  const std::string d = qv.Drive('D').string();
  // The words typed, and the source and target they must be read as. A single word leaves the
  // target empty.
  const struct {
    std::vector<std::string> args;
    std::string source, target;
  } cases[] = {
      {{"photos/*.JPG", d + "/backup"}, "C:\\home\\photos\\*.JPG", "D:\\backup"},
      {{"/v", "photos/", d + "/backup/new/", "/m"}, "C:\\home\\photos\\", "D:\\backup\\new\\"},
      {{"./a.txt", "../x/y.txt"}, "C:\\home\\a.txt", "C:\\x\\y.txt"},
      {{"~/photos/*.*", d}, "C:\\home\\photos\\*.*", "D:\\"},
      {{d + "/backup/../backup/./a b.txt"}, "D:\\backup\\a b.txt", ""},
      // DOS words around them keep their old reading, quotes included.
      {{"c:\\home\\*.*", "a:/v"}, "c:\\home\\*.*", "a:"},
      {{"My Files\\*.txt", d + "/backup"}, "\"My Files\\*.txt\"", "D:\\backup"},
  };
  for (const auto& c : cases) {
    // The same QvRun serves each case; only its arguments are replaced.
    qv.process.args = c.args;
    qv.Inside([&](qv::Run& run) {
      qv::ReadCommandLine(run);
      EXPECT_EQ(run.SourceArgument, c.source) << c.args[0];
      EXPECT_EQ(run.TargetArgument, c.target) << c.args[0];
      EXPECT_FALSE(run.unusable.Any()) << c.args[0];
    });
  }
}

// A diskette image is a drive of its own: its file names that drive's root,
// and nothing inside it is a host path.
TEST_F(CommandLine, AnImageFileIsItsDrivesRoot) {
  const fs::path image = qv.Drive('C') / "disks" / "backup-01.img";
  fs::create_directories(image.parent_path());
  qv.MapDrive('A', image);
  qv.process.args = {"photos/*.*", image.string()};
  qv.Inside([&](qv::Run& run) {
    qv::ReadCommandLine(run);
    EXPECT_EQ(run.TargetArgument, "A:\\");
  });
  // One step below the image there is no host path, so the word is set aside as off any drive,
  // spelled as it was typed.
  qv.process.args = {"photos/*.*", (image / "sub").string()};
  qv.Inside([&](qv::Run& run) {
    qv::ReadCommandLine(run);
    EXPECT_EQ(run.unusable.offDrive, std::vector<std::string>{(image / "sub").string()});
  });
}

TEST_F(CommandLine, LinuxPathsCopyWhereTheySay) {
  WriteFile(home / "photos" / "IMG_1.JPG", "one");
  // Lies beside the picture to show that the mask still selects once its Linux path has become a
  // DOS one.
  WriteFile(home / "photos" / "notes.txt", "not matched");
  const fs::path target = qv.Drive('D') / "backup";
  EXPECT_EQ(qv.Run({"photos/*.JPG", target.string(), "/v"}), 0) << qv.Text();
  EXPECT_EQ(ReadFile(target / "IMG_1.JPG"), "one");
  EXPECT_FALSE(fs::exists(target / "notes.txt"));
  EXPECT_TRUE(fs::exists(home / "photos" / "IMG_1.JPG"));  // no /M crept in
}

// A mask the shell expanded: IMG_0001.JPG would be copied over IMG_0004.JPG.
TEST_F(CommandLine, MoreNamesThanSourceAndTargetTouchNothing) {
  // Each file holds its own name, so an overwritten one would show which file landed on it.
  for (const char* name : {"IMG_0001.JPG", "IMG_0004.JPG", "IMG_0005.JPG"}) {
    WriteFile(home / name, name);
  }
  // "/k" is an option and takes no place among the names. IMG_0001.JPG and IMG_0004.JPG fill
  // source and target, which leaves IMG_0005.JPG and a: as the surplus that the message lists.
  EXPECT_EQ(qv.Run({"IMG_0001.JPG", "/k", "IMG_0004.JPG", "IMG_0005.JPG", "a:"}), 8);
  EXPECT_EQ(ReadFile(home / "IMG_0004.JPG"), "IMG_0004.JPG");
  EXPECT_TRUE(fs::is_empty(qv.Drive('A')));
  // FindRow gives 0 when no row matches, so a comparison with 0 tests whether the text is on the
  // screen.
  EXPECT_NE(qv.FindRow("qv : More names than a source and a target: IMG_0005.JPG a:"), 0)
      << qv.Text();
  EXPECT_NE(qv.FindRow("Quote masks: qv '*.JPG' a:"), 0) << qv.Text();
  EXPECT_EQ(qv.FindRow("file(s)"), 0);
}

TEST_F(CommandLine, AMistypedOptionInThePlaceOfANameIsNamed) {
  // Counted as a name, the word would make three names and bring up the message about too many,
  // with its advice on quoting masks. The run must name the word as an unknown option instead.
  for (const char* word : {"--k", "-x", "/x"}) {
    QvRun run;
    WriteFile(run.Drive('C') / "a.txt", "a");
    EXPECT_EQ(run.Run({"c:\\a.txt", word, "a:"}), 8) << word;
    EXPECT_NE(run.FindRow(std::string("qv : Unknown option  ") + word), 0) << run.Text();
    EXPECT_EQ(run.FindRow("Quote masks"), 0) << run.Text();
    EXPECT_TRUE(fs::is_empty(run.Drive('A')));
  }
}

TEST_F(CommandLine, ManyNotTakenWordsAreCounted) {
  std::vector<std::string> args = {"a.JPG", "b.JPG"};
  // Two names, 300 more and a: make 303. Source and target take two, so 301 are left over, too
  // many to list; the message must end in a count.
  for (int i = 0; i < 300; ++i) args.push_back("IMG_" + std::to_string(1000 + i) + ".JPG");
  args.push_back("a:");
  EXPECT_EQ(qv.Run(args), 8);
  const int row = qv.FindRow("More names than");
  ASSERT_NE(row, 0) << qv.Text();
  EXPECT_NE(qv.Text().find("more)"), std::string::npos) << qv.Text();
}

TEST_F(CommandLine, UnclearOrOffDriveWordsStopBeforeAnything) {
  WriteFile(home / "a.txt", "a");
  // "/m/usb" may be a path or begin with /M, and "new/m" may be a path or the name "new" with /M.
  // "/nowhere/at/all" can only be a path, but lies on no drive.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"a.txt", "/m/usb"}, "qv : No such path, and not plainly options:  /m/usb"},
      {{"a.txt", "new/m"}, "qv : No such path, and not plainly options:  new/m"},
      {{"a.txt", "/nowhere/at/all"}, "qv : No drive in QV_DRIVES holds  /nowhere/at/all"},
  };
  for (const auto& c : cases) {
    QvRun run;
    // The fixture set the working directory of its own QvRun only; here "a.txt" must be found at
    // the root of this run's C.
    run.SetWorkingDirectory(run.Drive('C'));
    WriteFile(run.Drive('C') / "a.txt", "a");
    EXPECT_EQ(run.Run(c.args), 8) << c.args[1];
    EXPECT_NE(run.FindRow(c.message), 0) << run.Text();
    // Had "/m" been taken as a move, a.txt would be gone; had "new/m" been split, "new" would
    // exist.
    EXPECT_TRUE(fs::exists(run.Drive('C') / "a.txt"));
    EXPECT_FALSE(fs::exists(run.Drive('C') / "new"));
  }
  // A long path word keeps to its line, its start and its end shown.
  QvRun run;
  WriteFile(run.Drive('C') / "a.txt", "a");
  // The word has 9 + 90 + 7 = 106 characters. The message takes 34 before it, so a row of 78
  // leaves 44 for the word and its middle must be cut.
  EXPECT_EQ(run.Run({"a.txt", "/nowhere/" + std::string(90, 'x') + "/at/all"}), 8);
  const int row = run.FindRow("qv : No drive in QV_DRIVES holds  /nowhere/");
  ASSERT_NE(row, 0) << run.Text();
  EXPECT_TRUE(run.Row(row).ends_with("/at/all")) << run.Text();
  EXPECT_LE(run.Row(row).size(), 78u) << run.Text();
}

TEST_F(CommandLine, LongHelpPointsToTheManual) {
  EXPECT_EQ(qv.Run({"--help"}), 0);
  EXPECT_NE(qv.FindRow("Usage:  qv  <source> [<target>] [options]"), 0);
  const int pointer =
      qv.FindRow(" Drives (QV_DRIVES), Linux paths and quoting: man qv, or man doc/qv.1");
  // A missing pointer row cannot pass here: FindRow would give 0, while the right side is at least
  // 1.
  EXPECT_EQ(pointer, qv.FindRow("When source contains wildcards") + 1) << qv.Text();

  // The options the help screen never had follow it; "/?" stays as it was.
  const int added = qv.FindRow("      /U   Update: only new or newer files");
  EXPECT_EQ(added, pointer + 1) << qv.Text();
  // Offset 44 is where the second option of a row starts; /L below stands alone in its row.
  EXPECT_EQ(qv.Row(added).find("/E   Every subfolder too"), 44u) << qv.Text();
  EXPECT_EQ(qv.Row(added + 1), "      /L   Show what would be done") << qv.Text();
  QvRun shortHelp;
  EXPECT_EQ(shortHelp.Run({"/?"}), 0);
  EXPECT_EQ(shortHelp.FindRow("/E"), 0) << shortHelp.Text();

  QvRun window;
  EXPECT_EQ(window.Run({"/w", "--help"}), 0);
  // One wait means that the longer help still fits a single window screen.
  EXPECT_EQ(window.sink.screensAtWaits.size(), 1u);
  std::string row17;
  // A saved screen has two bytes for each cell, the character and then its attribute. Row 17
  // therefore starts at byte 16 * 80 * 2 = 2560, and every second byte is text.
  const std::vector<uint8_t>& cells = window.sink.screensAtWaits.front();
  for (int column = 0; column < 80; ++column)
    row17 += static_cast<char>(cells[(16 * 80 + column) * 2]);
  EXPECT_NE(row17.find("/Y   Answer Y to yes/no prompts      /U   Update: only new"),
            std::string::npos)
      << row17;
}

TEST_F(CommandLine, AddedOptionsComeFromQvOptAndTheCommandLine) {
  qv.process.env["QV_OPT"] = "-u";
  // "/usb" starts with the letter of /U but is no option, so it must end up as the target.
  qv.process.args = {"photos", "/l", "/usb"};
  qv.Inside([&](qv::Run& run) {
    // Both readers fill the same options: /U from the environment must survive the reading of /l
    // from the command line.
    qv::ReadEnvironmentOptions(run);
    qv::ReadCommandLine(run);
    EXPECT_TRUE(run.options.IsNewerOnly());
    EXPECT_TRUE(run.options.IsDryRun());
    EXPECT_EQ(run.TargetArgument, "/usb");  // a name, as it always was
  });
}

// Read the old way, "/ML" is a move and "/LM" an unknown word passed over:
// either would make a real run of the dry run the user asked for.
TEST_F(CommandLine, ADryRunGluedToOtherLettersStopsBeforeAnything) {
  // The last case brings the glued letters in through QV_OPT, with only names on the command line,
  // so both sources must be checked.
  const struct {
    std::vector<std::string> args;
    const char* qvOpt;
    const char* word;
  } cases[] = {
      {{"a.txt", "t", "/ML"}, "", "/ML"},
      {{"a.txt", "t", "-vl"}, "", "-vl"},
      {{"a.txt", "t", "/LM"}, "", "/LM"},
      {{"a.txt", "t"}, "/ml", "/ml"},
  };
  for (const auto& c : cases) {
    QvRun run;
    run.SetWorkingDirectory(run.Drive('C'));
    WriteFile(run.Drive('C') / "a.txt", "a");
    run.process.env["QV_OPT"] = c.qvOpt;
    EXPECT_EQ(run.Run(c.args), 8) << c.word;
    EXPECT_NE(run.FindRow(std::string("qv : The dry run glued to other letters:  ") + c.word), 0)
        << run.Text();
    EXPECT_TRUE(fs::exists(run.Drive('C') / "a.txt")) << c.word;
    // Host names are case-sensitive, so a target made in either case would have to be caught.
    EXPECT_FALSE(fs::exists(run.Drive('C') / "t")) << c.word;
    EXPECT_FALSE(fs::exists(run.Drive('C') / "T")) << c.word;
  }
  // Letters that are no dry run keep their old reading: only the second counts.
  QvRun verify;
  verify.SetWorkingDirectory(verify.Drive('C'));
  WriteFile(verify.Drive('C') / "a.txt", "a");
  EXPECT_EQ(verify.Run({"a.txt", "t", "/VM"}), 0) << verify.Text();
  // "/VM" counts as /V alone; read as /M too, it would have moved the file away.
  EXPECT_TRUE(fs::exists(verify.Drive('C') / "a.txt"));
}

TEST_F(CommandLine, VersionIsTheBannerLine) {
  // --version wins over a mask before it and a window option after it. Comparing the whole text
  // shows that nothing else was printed.
  EXPECT_EQ(qv.Run({"*.txt", "--version", "/w"}), 0);
  EXPECT_EQ(qv.Text(), "Quorvatelix V1.5 made by Kelderwickplumsteads.\n");
}

}  // namespace
}  // namespace qvtest
