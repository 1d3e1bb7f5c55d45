// A source file changed by another program between the listing and its copy
// (here: while the program waits at the existing-target question).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "reliability/fault_support.h"
#include "run/exit_codes.h"
#include "support/qv_run.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

TEST(ChangingSource, TheCopyTakesTheFileAsItIsWhenCopied) {
  const size_t listed = 100000;
  const struct {
    const char* options;
    const char* answer;
    size_t nowBytes;  // the source's length when it is copied
  } cases[] = {
      {"/v", "r", 40000},    {"/m/v", "b", 1}, {"/v", "b", 250000},
      {"/m/v", "r", 100001}, {"/m/v", "r", 0}, {"", "r", 3 * 32256 + 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " answer " + c.answer + " now " +
                 std::to_string(c.nowBytes));
    QvRun qv;
    const fs::path src = qv.Drive('C') / "work";
    const fs::path dst = qv.Drive('D');
    WriteFile(src / "f.dat", Pattern(listed, 1));
    WriteFile(dst / "f.dat", "old target");
    qv.keys.Key(c.answer, [&] { WriteFile(src / "f.dat", Pattern(c.nowBytes, 2)); });
    qv.SetWorkingDirectory(src);

    EXPECT_EQ(qv.Run({"f.dat", "d:\\", c.options}), 0) << qv.Text();
    EXPECT_EQ(ReadFile(dst / "f.dat"), Pattern(c.nowBytes, 2));
    const bool move = std::string(c.options).find("/m") != std::string::npos;
    EXPECT_EQ(fs::exists(src / "f.dat"), !move);
    if (std::string(c.answer) == "b") {
      EXPECT_EQ(ReadFile(dst / "f.BAK"), "old target");
    }
    EXPECT_NE(qv.FindRow(move ? "1 file(s) moved" : "1 file(s) copied"), 0) << qv.Text();
  }
}

// A source removed by another program between the listing and its turn is
// a line of its own; the run goes on with the next file. An existing target
// keeps its name and gets no backup for a copy that cannot happen.
TEST(ChangingSource, AVanishedSourceIsALineOfItsOwn) {
  const struct {
    const char* options;
    char targetDrive;
  } cases[] = {{"/m", 'D'}, {"/m", 'C'}, {"", 'D'}, {"/v", 'C'}, {"/m/w", 'C'}};
  for (const auto& c : cases) {
    for (const bool targetExists : {true, false}) {
      SCOPED_TRACE(std::string(c.options) + " to " + c.targetDrive +
                   (targetExists ? " over a target" : ""));
      QvRun qv;
      const fs::path src = qv.Drive('C') / "work";
      const fs::path dst = qv.Drive(c.targetDrive) / "out";
      fs::create_directories(dst);
      WriteFile(src / "a.dat", "first");
      WriteFile(src / "f.dat", Pattern(1000, 1));
      WriteFile(src / "z.dat", "last");
      if (targetExists) WriteFile(dst / "f.dat", "old target");
      // Removed while the program asks about the existing target, or at the
      // first look for a key, before the first file is done.
      const auto vanish = [&] { fs::remove(src / "f.dat"); };
      if (targetExists) {
        qv.keys.Key("b", vanish);
      } else {
        qv.keys.PressDuringCopy("", 0, vanish);
      }
      qv.SetWorkingDirectory(src);
      const std::string target = std::string(1, c.targetDrive) + ":\\out";

      const int code = qv.Run({"*.dat", target, c.options});
      EXPECT_EQ(code, qv::kExitFilesNotDone) << qv.Text();
      EXPECT_EQ(qv.sink.bells, 0);
      EXPECT_EQ(ReadFile(dst / "a.dat"), "first");
      EXPECT_EQ(ReadFile(dst / "z.dat"), "last");
      EXPECT_EQ(fs::exists(dst / "f.dat"), targetExists);
      if (targetExists) {
        EXPECT_EQ(ReadFile(dst / "f.dat"), "old target");
      }
      EXPECT_FALSE(fs::exists(dst / "f.BAK"));
      const bool move = std::string(c.options).find("/m") != std::string::npos;
      EXPECT_EQ(fs::exists(src / "z.dat"), !move);
      // The window is gone at the end; the plain layout keeps its lines.
      if (std::string(c.options).find("/w") != std::string::npos) continue;
      EXPECT_NE(qv.FindRow(move ? "2 file(s) moved" : "2 file(s) copied"), 0) << qv.Text();
      EXPECT_NE(qv.FindRow("1 file(s) not done"), 0) << qv.Text();
      const int row = qv.FindRow("f.dat");
      EXPECT_NE(qv.Row(row).find("File not found"), std::string::npos) << qv.Text();
    }
  }
}

// A target removed by another program while its question waits: the answer
// R finds nothing to replace, and the copy goes on.
TEST(ChangingTarget, ATargetRemovedBeforeItsReplaceIsAbsent) {
  QvRun qv;
  const fs::path src = qv.Drive('C') / "work";
  const fs::path dst = qv.Drive('D');
  WriteFile(src / "f.dat", "new");
  WriteFile(src / "g.dat", "next");
  WriteFile(dst / "f.dat", "old");
  qv.keys.Key("r", [&] { fs::remove(dst / "f.dat"); });
  qv.SetWorkingDirectory(src);

  EXPECT_EQ(qv.Run({"*.dat", "d:\\"}), 0) << qv.Text();
  EXPECT_EQ(ReadFile(dst / "f.dat"), "new");
  EXPECT_EQ(ReadFile(dst / "g.dat"), "next");
}

TEST(ChangingSource, ReplacedByADirectoryEndsThroughTheTrap) {
  QvRun qv;
  const fs::path src = qv.Drive('C') / "work";
  const fs::path dst = qv.Drive('D');
  WriteFile(src / "f.dat", "data");
  WriteFile(dst / "f.dat", "old target");
  qv.keys.Key("b", [&] {
    fs::remove(src / "f.dat");
    fs::create_directories(src / "f.dat" / "inner");
  });
  qv.SetWorkingDirectory(src);

  const int code = qv.Run({"f.dat", "d:\\", "/m"});
  EXPECT_NE(code, 0) << qv.Text();
  EXPECT_TRUE(fs::is_directory(src / "f.dat" / "inner"));
  // Whatever was kept of the old target holds its bytes.
  const bool kept = (fs::exists(dst / "f.dat") && ReadFile(dst / "f.dat") == "old target") ||
                    (fs::exists(dst / "f.BAK") && ReadFile(dst / "f.BAK") == "old target");
  EXPECT_TRUE(kept) << Describe(Snapshot(dst));
}

}  // namespace
}  // namespace qvtest
