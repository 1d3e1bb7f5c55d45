// build/qv itself, through pipes: the transcript, piped answers and exit codes.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"
#include "support/tmux_pane.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

class Binary : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "c" / "src");
    fs::create_directories(dir / "a");
    env = {{"QV_DRIVES", "C=" + (dir / "c").string() + ";A=" + (dir / "a").string()},
           {"QV_OWNER", "Tester"}};
  }
  BinaryResult Run(const std::vector<std::string>& args, const std::string& input = "") {
    return RunBinary(args, env, input, (dir / "c" / "src").string());
  }
  TempDir dir;
  std::map<std::string, std::string> env;
};

TEST_F(Binary, HelpTranscriptIsPlainText) {
  const BinaryResult result = Run({"/?"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output.rfind("Quorvatelix V1.5 made by Kelderwickplumsteads.\nOwner: Tester\n\n"
                                " Usage:  qv  <source> [<target>] [options]\n",
                                0),
            0u)
      << result.output;
  EXPECT_EQ(result.output.find('\x1b'), std::string::npos);
  EXPECT_EQ(result.output.substr(result.output.size() - 4), "ed\n\n");
}

TEST_F(Binary, CopiesAndReportsEachFile) {
  WriteFile(dir / "c" / "src" / "one.txt", "1");
  WriteFile(dir / "c" / "src" / "two.txt", "22");
  const BinaryResult result = Run({"*.txt", "a:", "/v"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(ReadFile(dir / "a" / "two.txt"), "22");
  // A log names each file whole, without the screen's columns.
  EXPECT_NE(result.output.find("C:\\SRC\\one.txt -> A:\\one.txt Copied\n"), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("      2 file(s) copied\n"), std::string::npos);
  EXPECT_NE(result.output.find(" bytes available on drive A:\n"), std::string::npos);
}

TEST_F(Binary, AnswersComeFromStandardInput) {
  WriteFile(dir / "c" / "src" / "r.txt", "new");
  WriteFile(dir / "a" / "r.txt", "old");
  const BinaryResult result = Run({"r.txt", "a:"}, "xb");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(ReadFile(dir / "a" / "r.txt"), "new");
  EXPECT_EQ(ReadFile(dir / "a" / "r.BAK"), "old");
  // Before the wait the question's row is written as a line.
  EXPECT_NE(
      result.output.find("r.txt exists! (R)eplace, (S)kip, (B)ackup, (A)bort, stop (P)rompt?\n"),
      std::string::npos)
      << result.output;
}

// `yes |` at a question that y does not answer: the question is written once,
// and the run stops as at the end of input, with nothing replaced.
TEST_F(Binary, EndlessIgnoredKeysEndTheQuestion) {
  WriteFile(dir / "c" / "src" / "r.txt", "new");
  WriteFile(dir / "a" / "r.txt", "old");
  const fs::path out = dir / "out.txt";
  const std::string command = "cd " + (dir / "c" / "src").string() + " && yes | QV_DRIVES='" +
                              env["QV_DRIVES"] + "' timeout 10 " + QV_BINARY + " r.txt a: >" +
                              out.string() + "; echo ${PIPESTATUS[1]}";
  EXPECT_EQ(ShellOutput("bash -c " + ShellQuote(command)), "5\n");
  EXPECT_EQ(ReadFile(dir / "a" / "r.txt"), "old");
  const std::string output = ReadFile(out);
  size_t questions = 0;
  for (size_t at = output.find("exists!"); at != std::string::npos;
       at = output.find("exists!", at + 1)) {
    ++questions;
  }
  EXPECT_EQ(questions, 1u) << output.substr(0, 2000);
  EXPECT_NE(output.find("Aborted by user"), std::string::npos) << output.substr(0, 2000);
}

TEST_F(Binary, EndOfInputAtAQuestionStops) {
  WriteFile(dir / "c" / "src" / "r.txt", "new");
  WriteFile(dir / "a" / "r.txt", "old");
  const BinaryResult result = Run({"r.txt", "a:"});
  EXPECT_EQ(result.exitCode, 5);
  EXPECT_EQ(ReadFile(dir / "a" / "r.txt"), "old");
  EXPECT_NE(result.output.find("Aborted by user"), std::string::npos);
}

// A stream closed at start is /dev/null: the question ends as with Escape,
// nothing is replaced or backed up, and nothing hangs.
TEST_F(Binary, ClosedStandardStreamsActAsEndedInput) {
  const struct {
    unsigned closed;
    const char* option;
  } cases[] = {{kInputClosed, "/p"},
               {kInputClosed, "/w"},
               {kInputClosed | kErrorClosed, "/p"},
               {kInputClosed | kOutputClosed | kErrorClosed, "/w"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.closed) + " " + c.option);
    WriteFile(dir / "c" / "src" / "r.txt", "new");
    WriteFile(dir / "a" / "r.txt", "old");
    const BinaryResult result =
        RunBinary({"r.txt", "a:", c.option}, env, "", (dir / "c" / "src").string(), c.closed);
    EXPECT_EQ(result.exitCode, 5);  // stopped with the file left
    EXPECT_EQ(ReadFile(dir / "a" / "r.txt"), "old");
    EXPECT_FALSE(fs::exists(dir / "a" / "r.BAK"));
    if ((c.closed & kOutputClosed) == 0) {
      EXPECT_NE(result.output.find("Aborted by user"), std::string::npos) << result.output;
    }
  }
}

// A reader of the output that goes away (qv ... | head) ends the run as it
// ends any tool in a pipe, with SIGPIPE: each file whole under its name or
// not there, no temporary left. The reader leaves while qv waits for an
// answer, so the next line qv writes meets the closed pipe.
TEST_F(Binary, AReaderThatGoesAwayEndsTheRun) {
  const fs::path src = dir / "c" / "src";
  WriteFile(src / "a.txt", "a");
  WriteFile(src / "r.txt", "new");
  WriteFile(dir / "a" / "r.txt", "old");
  WriteFile(src / "z.txt", "z");
  BinaryChild child({"*.txt", "a:"}, env, src.string());
  ASSERT_TRUE(child.ReadUntil("r.txt exists!")) << child.Output();
  child.CloseOutput();
  child.Write("r");
  EXPECT_EQ(child.Wait(), 128 + SIGPIPE);
  EXPECT_EQ(ReadFile(dir / "a" / "a.txt"), "a");
  const std::string replaced = ReadFile(dir / "a" / "r.txt");
  EXPECT_TRUE(replaced == "old" || replaced == "new") << replaced;
  EXPECT_FALSE(fs::exists(dir / "a" / "z.txt"));
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "a")) ++entries;
  EXPECT_EQ(entries, 2u);
}

// When the output is not a terminal, each message line goes to standard
// error as well; where both streams are one file, it stands there once.
TEST_F(Binary, MessageLinesGoToStandardErrorToo) {
  fs::create_directories(dir / "c" / "src" / "old.txt");
  const BinaryResult result = Run({"*.txt", "a:"});
  EXPECT_EQ(result.exitCode, 0);
  const std::string messages = "qv : 1 folder(s) not copied\nqv : No files found\n";
  EXPECT_EQ(result.errors, messages);
  EXPECT_NE(result.output.find(messages), std::string::npos) << result.output;

  const fs::path both = dir / "both.txt";
  const std::string command = "cd " + (dir / "c" / "src").string() + " && QV_DRIVES='" +
                              env["QV_DRIVES"] + "' " + QV_BINARY + " none.txt a: >" +
                              both.string() + " 2>&1; echo $?";
  EXPECT_EQ(ShellOutput("bash -c " + ShellQuote(command)), "53\n");
  const std::string output = ReadFile(both);
  const size_t first = output.find("qv : File not found 53\n");
  ASSERT_NE(first, std::string::npos) << output;
  EXPECT_EQ(output.find("qv : File not found 53", first + 1), std::string::npos) << output;
}

TEST_F(Binary, ExitCodes) {
  WriteFile(dir / "c" / "src" / "r.txt", "x");
  EXPECT_EQ(Run({"c:\\nowhere\\*.*", "a:"}).exitCode, 1);
  EXPECT_EQ(Run({"r.txt", "a:\\no\\"}).exitCode, 2);  // end of input declines
  EXPECT_EQ(Run({"*.txt", "a:\\new"}).exitCode, 3);
  EXPECT_EQ(Run({"*.txt"}).exitCode, 4);
  EXPECT_EQ(Run({"r.txt", "r.txt"}).exitCode, 111);
  EXPECT_EQ(Run({"*.txt", "q:"}).exitCode, 68);
  EXPECT_EQ(Run({"none.*", "a:"}).exitCode, 0);
  EXPECT_EQ(Run({"none.txt", "a:"}).exitCode, 53);
}

// Nothing of a run outlasts it on the drives it used: the moment it has
// ended, the file system it moved files in can be unmounted (not detached),
// which no open descriptor and no working directory there would allow.
TEST(BinaryEnd, LeavesNothingOpenOnTheDrivesItUsed) {
  TempDir dir;
  TmpfsMount mount(dir / "m", "size=1m");
  QV_REQUIRE_MOUNT(mount);
  fs::create_directories(mount.path() / "src");
  fs::create_directories(mount.path() / "dst");
  for (int i = 0; i < 20; ++i) WriteFile(mount.path() / "src" / ("f" + std::to_string(i)), "x");
  const BinaryResult result =
      RunBinary({"c:\\src\\*.*", "c:\\dst", "/m"}, {{"QV_DRIVES", "C=" + mount.path().string()}},
                "", (mount.path() / "src").string());
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_TRUE(fs::exists(mount.path() / "dst" / "f19"));
  EXPECT_EQ(umount2(mount.path().c_str(), 0), 0) << strerror(errno);
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// "printf '\033f'" answers the Y/N/Fit question of a full diskette with
// Escape (ignored there) and then F: the files are fitted, not taken for an
// Alt key that drops the answer.
TEST(PipedKeys, EscapeThenALetterAreTwoAnswers) {
  TempDir dir;
  fs::create_directories(dir.path() / "c");
  TmpfsMount floppy(dir.path() / "floppy", "size=1440k");
  QV_REQUIRE_MOUNT(floppy);
  WriteFile(dir.path() / "c" / "a.bin", Pattern(1000000, 1));
  WriteFile(dir.path() / "c" / "b.bin", Pattern(1000000, 2));
  const std::map<std::string, std::string> env = {
      {"QV_DRIVES", "C=" + (dir.path() / "c").string() + ";A=" + floppy.path().string()}};
  const BinaryResult result = RunBinary({"*.bin", "a:"}, env,
                                        "\x1b"
                                        "f",
                                        (dir.path() / "c").string());
  EXPECT_NE(result.output.find("Replace diskette"), std::string::npos) << result.output;
  EXPECT_TRUE(fs::exists(floppy.path() / "a.bin")) << result.output;
  EXPECT_EQ(result.exitCode, 5);  // the input ended at the next diskette: b.bin left
}

}  // namespace
}  // namespace qvtest
