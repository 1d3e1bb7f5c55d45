// A source file changed by another program between the listing and its copy
// (here: while the program waits at the existing-target question).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "reliability/fault_support.h"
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

TEST(ChangingSource, AVanishedSourceStopsTheMoveBeforeTheTargetIsTouched) {
  // Answer B: the old target must still be there under its own name, with
  // no backup made for a copy that cannot happen.
  QvRun qv;
  const fs::path src = qv.Drive('C') / "work";
  const fs::path dst = qv.Drive('D');
  WriteFile(src / "a.dat", "first");
  WriteFile(src / "f.dat", Pattern(1000, 1));
  WriteFile(src / "z.dat", "never reached");
  WriteFile(dst / "f.dat", "old target");
  qv.keys.Key("b", [&] { fs::remove(src / "f.dat"); });
  qv.SetWorkingDirectory(src);

  EXPECT_EQ(qv.Run({"*.dat", "d:\\", "/m"}), 111) << qv.Text();
  EXPECT_NE(qv.FindRow("qv : Impossible error 111"), 0) << qv.Text();
  EXPECT_EQ(qv.sink.bells, 1);
  EXPECT_EQ(ReadFile(dst / "a.dat"), "first");
  EXPECT_FALSE(fs::exists(src / "a.dat"));
  EXPECT_EQ(ReadFile(dst / "f.dat"), "old target");
  EXPECT_FALSE(fs::exists(dst / "f.BAK"));
  EXPECT_EQ(ReadFile(src / "z.dat"), "never reached");
  EXPECT_FALSE(fs::exists(dst / "z.dat"));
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
