// Whole runs through start-up, the help screen and the early exits.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "driver/error_trap.h"
#include "run/run.h"
#include "screen/window.h"
#include "support/qv_run.h"

namespace qvtest {
namespace {

// Compared as a whole row by the first test and as the first line of the complete help text, so a
// changed banner needs changing here only.
constexpr const char* kBanner = "Quorvatelix V1.5 made by Kelderwickplumsteads.";

// /0 holds back output only from row 3 on; the banner and the owner are written all the same.
TEST(Startup, BannerAndOwnerComeFirstEvenWhenSilent) {
  QvRun qv;
  qv.process.env["QV_OWNER"] = "Ada Lovelace";
  // The returned path is dropped; the call is there so that d: names a drive. A letter without one
  // ends the run with 68, as the q: test below shows.
  qv.Drive('D');
  EXPECT_EQ(qv.Run({"/0", "nothing.*", "d:"}), 0);
  EXPECT_EQ(qv.Row(1), kBanner);
  EXPECT_EQ(qv.Row(2), "Owner: Ada Lovelace");
  // "Owner: " fills columns 1 to 7, so column 8 is the first letter of the name: the label is grey
  // (0x07), the name bright white (0x0F).
  EXPECT_EQ(qv.Attribute(2, 1), 0x07);
  EXPECT_EQ(qv.Attribute(2, 8), 0x0F);
  EXPECT_EQ(qv.Row(3), "");  // /0: nothing else
}

// QV_OWNER is not set here, which is what lets the user name through.
TEST(Startup, OwnerFallsBackToTheUserName) {
  QvRun qv;
  qv.process.userName = "Grace Hopper";
  qv.Run({"/?"});
  EXPECT_EQ(qv.Row(2), "Owner: Grace Hopper");
}

// The owner takes at most 69 characters (columns 11 to 79 of the window's
// title), counted as characters, never cutting one in half.
TEST(Startup, OwnerIsCutToItsWidthInCharacters) {
  const std::string accented = "\u00e9";  // two bytes, one character
  // 69 characters but 138 bytes: a cut at 69 bytes would stop after 34 of them and split the 35th.
  std::string sixtyNineAccented;
  for (int k = 0; k < 69; ++k) sixtyNineAccented += accented;
  // Lengths at and just past the limit, then multi-byte text: after 68 x's only one of the two
  // three-byte shades still fits, and it must stay whole.
  const struct {
    std::string owner, shown;
  } cases[] = {
      {std::string(69, 'x'), std::string(69, 'x')},
      {std::string(70, 'x'), std::string(69, 'x')},
      {sixtyNineAccented + "tail", sixtyNineAccented},
      {std::string(68, 'x') + "\u2593\u2593", std::string(68, 'x') + "\u2593"},
      {"", ""},
  };
  for (const auto& c : cases) {
    QvRun qv;
    qv.process.env["QV_OWNER"] = c.owner;
    qv.Run({"/?"});
    // An empty owner leaves "Owner:" without its blank, so the expected row is trimmed to match
    // what Row gives.
    EXPECT_EQ(qv.Row(2), TrimRight("Owner: " + c.shown)) << c.owner;
  }
}

// Rows 1 and 2 are banner and owner, rows 3 to 17 the fifteen help lines, counting the empty ones;
// row 18 is empty and the cursor rests on row 19.
TEST(Help, PlainHelpHasItsFifteenLinesThenOneEmptyLine) {
  QvRun qv;
  EXPECT_EQ(qv.Run({"/?"}), 0);
  EXPECT_EQ(qv.Text(),
            std::string(kBanner) +
                "\n"
                "Owner: Test User\n"
                "\n"
                " Usage:  qv  <source> [<target>] [options]\n"
                "\n"
                "      <source>  = Source-files (wildcards allowed)\n"
                "      <target>  = Target\n"
                "      options:\n"
                "      /V   Verify                           /M   Move\n"
                "      /P   Prompt user when target exists   /S   Skip file when target exists\n"
                "      /B   Make backup when target exists   /K   Overwrite when target exists\n"
                "      /F   Fit to diskettes                 /W   Window layout\n"
                "      /0   No output                        /?   This help-screen\n"
                "      /Y   Answer Y to yes/no prompts\n"
                "\n"
                " Any of these options can be set in environment variable: QV_OPT\n"
                " When source contains wildcards, no target filename should be specified\n");
  EXPECT_EQ(qv.Screen().CursorRow(), 19);  // the final empty line
}

// The cursor on row 4 shows that exactly one line was ended after the two opening rows, with no
// help text in it.
TEST(Help, SilentHelpWritesOnlyBannerAndOneLine) {
  QvRun qv;
  EXPECT_EQ(qv.Run({"/0", "/h"}), 0);
  EXPECT_EQ(qv.Row(3), "");
  EXPECT_EQ(qv.Screen().CursorRow(), 4);
}

// A missing file name is no failure: the code is 0 and the help follows. Its usage line stands on
// row 5, one lower than in the plain help, as the message takes row 3.
TEST(Help, OptionsOnlyAsksForAFileName) {
  QvRun qv;
  EXPECT_EQ(qv.Run({"/V"}), 0);
  EXPECT_EQ(qv.Row(3), "qv : No filename specified");
  EXPECT_EQ(qv.Attribute(3, 1), 0x0C);
  EXPECT_EQ(qv.Row(5), " Usage:  qv  <source> [<target>] [options]");
}

TEST(Windows, AnswerYesWarnsAndPausesWithoutAsking) {
  for (bool window : {false, true}) {
    QvRun qv;
    qv.process.windows = true;
    std::vector<std::string> args = {"/Y", "none.*", "x"};
    if (window) args.push_back("/W");
    qv.Run(args);
    // Stops the test here on a wrong count, since the next line reads the first delay by index.
    ASSERT_EQ(qv.clock.Delays().size(), 1u);
    EXPECT_DOUBLE_EQ(qv.clock.Delays()[0], window ? 1.5 : 0.5);
    EXPECT_EQ(qv.keys.Waits(), window ? 1 : 0);  // only the closing prompt
  }
}

// With /0 there is neither warning nor question: row 3 stays empty, no key is waited for and the
// code is still 0.
TEST(Windows, SilentRunStopsAfterOneEmptyLine) {
  QvRun qv;
  qv.process.windows = true;
  WriteFile(qv.Drive('C') / "a.txt", "x");
  EXPECT_EQ(qv.Run({"/0", "a.txt", "d:"}), 0);
  EXPECT_EQ(qv.Row(3), "");
  EXPECT_EQ(qv.Screen().CursorRow(), 4);
  EXPECT_EQ(qv.keys.Waits(), 0);
}

TEST(Windows, QuestionDecidesWhetherTheRunGoesOn) {
  for (const char* answer : {"n", "\x1b", "y"}) {
    QvRun qv;
    qv.process.windows = true;
    // q, cursor up and F1 come first and must be ignored: taken as no they would spoil the "y"
    // case, taken as yes the "n" case. The two-byte keys begin with a zero byte, so their length
    // is given; otherwise the string would end at once.
    qv.keys.Type("q").Key(std::string("\0H", 2)).Key(std::string("\0;", 2)).Type(answer);
    WriteFile(qv.Drive('C') / "src" / "a.txt", "data");
    qv.Drive('D');
    // Declining is not an error, so all three answers end with 0; only the copied file tells them
    // apart.
    EXPECT_EQ(qv.Run({"c:\\src\\a.txt", "d:\\"}), 0);
    EXPECT_EQ(qv.Row(3), "qv : Windows 3.11 or Windows 95 detected");
    EXPECT_EQ(qv.Row(5), "This program has not been optimized for multi-tasking under");
    EXPECT_EQ(qv.Row(9), "Do you want to continue (Y/N)?");
    EXPECT_EQ(std::filesystem::exists(qv.Drive('D') / "a.txt"), answer[0] == 'y') << answer;
  }
}

TEST(Windows, HelpSkipsTheCheck) {
  QvRun qv;
  qv.process.windows = true;
  EXPECT_EQ(qv.Run({"/?"}), 0);
  // Rows count from 1, so FindRow's 0 means that no row holds the text.
  EXPECT_EQ(qv.FindRow("Windows"), 0);
}

// Words from QV_OPT are reported before those of the command line. "stray" is an unknown option
// there, not a file name, while a and b pass as source and target without a report.
TEST(Startup, UnknownWordsAreReportedInOrder) {
  QvRun qv;
  qv.process.env["QV_OPT"] = "  /V  stray  ";
  qv.Run({"a", "b", "/X", "-Z"});
  EXPECT_EQ(qv.Row(3), "qv : Unknown option  stray");
  EXPECT_EQ(qv.Row(4), "qv : Unknown option  /X");
  EXPECT_EQ(qv.Row(5), "qv : Unknown option  -Z");
}

TEST(Startup, BadDriveMappingIsReportedAndIgnored) {
  QvRun qv;
  const std::string deep = "1=/srv/" + std::string(80, 'd') + "/backups.of.the.photos";
  // Four entries parted by semicolons: the good C: one gives no report, "junk" has no equals sign,
  // and the last two name a digit instead of a letter.
  qv.process.env["QV_DRIVES"] = "C=" + qv.Drive('C').string() + ";junk;1=/tmp;" + deep;
  qv.Run({"/?"});
  EXPECT_EQ(qv.Row(3), "qv : Bad drive mapping  junk");
  EXPECT_EQ(qv.Row(4), "qv : Bad drive mapping  1=/tmp");
  // A long one keeps to its line, its start and its end shown, cut in the
  // middle of its long folder.
  EXPECT_EQ(qv.Row(5).rfind("qv : Bad drive mapping  1=/srv/ddd", 0), 0u) << qv.Text();
  EXPECT_TRUE(qv.Row(5).ends_with("ddd/backups.of.the.photos")) << qv.Text();
  EXPECT_NE(qv.Row(5).find("ddd...ddd"), std::string::npos) << qv.Text();
  // Uncut, the line would be 133 characters: 24 of message and 109 of mapping.
  EXPECT_EQ(qv.Row(5).size(), 78u) << qv.Text();
}

TEST(PathErrors, EndWithTheirMessageAndCode) {
  // The code tells which check failed. A final backslash marks the target as a folder (2); without
  // it d:\new could also be a file name, which a mask cannot be copied to (3). No target means the
  // current folder, and folders are compared without regard to case (4).
  const struct {
    std::vector<std::string> args;
    int code;
    const char* message;
  } cases[] = {
      {{"c:\\missing\\*.txt", "d:\\"}, 1, "Source-path not found"},
      {{"/0", "*.txt", "d:\\missing\\"}, 2, ""},
      {{"*.txt", "d:\\nothere\\"}, 2, "Target-path not found"},
      {{"*.txt", "d:\\new"}, 3, "Can't copy multiple files to one file or target-path not found"},
      {{"*.txt"}, 4, "Can't copy file onto itself"},
      {{"c:\\work\\*.*", "C:\\WORK"}, 4, "Can't copy file onto itself"},
  };
  for (const auto& c : cases) {
    QvRun qv;
    std::filesystem::create_directories(qv.Drive('C') / "work");
    qv.Drive('D');
    qv.keys.Type("nn");
    EXPECT_EQ(qv.Run(c.args), c.code) << c.args[0];
    // The empty message marks the silent row, where only the code can be checked.
    if (*c.message) {
      EXPECT_NE(qv.FindRow(std::string("qv : ") + c.message), 0) << qv.Text();
    }
    // The closing summary must not appear, as these runs end before any copying.
    EXPECT_EQ(qv.FindRow("bytes available"), 0);
  }
}

// A mask that matches no file is no failure; a name typed without wildcards
// that names no file is, as for cp.
TEST(EarlyExits, NoFilesFoundEndsWithCodeZeroOnlyForAMask) {
  const struct {
    const char* source;
    int code;
    const char* message;
  } cases[] = {
      {"c:\\src\\*.txt", 0, "qv : No files found"},
      {"c:\\src\\none.txt", 53, "qv : File not found 53"},
      {"c:\\src\\pipe.txt", 53, "qv : File not found 53"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    QvRun qv;
    // The folder, the hidden file and the pipe all have names ending in .txt, yet none counts as a
    // file to copy, so the mask finds nothing.
    std::filesystem::create_directories(qv.Drive('C') / "src" / "sub.txt");
    WriteFile(qv.Drive('C') / "src" / ".hidden.txt", "h");
    ASSERT_EQ(mkfifo((qv.Drive('C') / "src" / "pipe.txt").c_str(), 0644), 0);
    qv.Drive('D');
    EXPECT_EQ(qv.Run({c.source, "d:"}), c.code);
    EXPECT_NE(qv.FindRow(c.message), 0) << qv.Text();
    EXPECT_EQ(qv.FindRow("bytes available"), 0);
  }
}

// No folder stands behind q:, and the number in the message is also the exit code.
TEST(ErrorTrap, InvalidDriveEndsThroughTheTrap) {
  QvRun qv;
  EXPECT_EQ(qv.Run({"q:*.*", "c:\\"}), 68);
  EXPECT_NE(qv.FindRow("qv : Device unavailable 68"), 0) << qv.Text();
}

// An error whose sentence names a long image or path keeps to the message
// line: its start and its end (the reason and the number) stay.
TEST(ErrorTrap, ALongDetailFitsTheMessageLine) {
  // 123 characters, too long for either layout, with the reason at the very end where a plain cut
  // would lose it.
  const std::string detail =
      "A: " + std::string(60, 'p') + " photos.img: the boot sector's disk parameters are not valid";
  for (const bool window : {false, true}) {
    SCOPED_TRACE(window ? "window" : "plain");
    QvRun qv;
    int code = 0;
    std::string text, frame;  // the window's message line while it waits for the key
    // Runs at the moment the key is asked for. It takes columns 3 to 79 of row 23, then the two
    // frame cells that an overlong message would hit next: column 80 and the start of row 24.
    qv.keys.Key(" ", [&] {
      text = qv.Cells(23, 3, 77);
      frame = qv.Cells(23, 80, 1) + qv.Cells(24, 1, 1);
    });
    qv.Inside([&](qv::Run& run) {
      run.ProgramFileName = "qv";
      if (window) {
        run.options.ApplyOption("/W");
        qv::DrawWindow(run);
      }
      // ErrorTrap leaves by throwing ProgramEnd, which carries the exit code. If nothing were
      // thrown, code would stay 0 and the check below would fail.
      try {
        qv::ErrorTrap(run, 72, detail);
      } catch (const qv::ProgramEnd& end) {
        code = end.code;
      }
    });
    EXPECT_EQ(code, 72);
    if (!window) text = qv.Row(qv.FindRow("qv : A: pp"));
    EXPECT_EQ(text.rfind("qv : A: ppp", 0), 0u) << qv.Text();
    EXPECT_NE(text.find("are not valid"), std::string::npos) << qv.Text();
    // The window has one line for everything, so number and reason share it; the plain layout
    // gives the number a row of its own.
    if (window) {
      EXPECT_TRUE(TrimRight(text).ends_with("are not valid: Disk error 72")) << text;
      EXPECT_EQ(frame, "\u2502\u2514");
    } else {
      EXPECT_LE(text.size(), 78u) << text;
      EXPECT_NE(qv.FindRow("qv : Disk error 72"), 0) << qv.Text();
    }
  }
}

}  // namespace
}  // namespace qvtest
