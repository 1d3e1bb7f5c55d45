// A source file changed by another program between the listing and its copy
// (here: while the program waits at the existing-target question).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <map>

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

// A source that another program changes while it is copied, or after its
// copy and before the move deletes it: the source is never lost, and no
// piece of a file stands under its whole name. f.dat is copied in several
// steps and changed after its first one; of two small files, the one copied
// first is changed when the program looks for a key before the second, while
// its source waits for the batch's delete.
TEST(ChangingSource, AMoveDeletesOnlyTheSourceItCopiedWhole) {
  const std::string old = Pattern(300000, 1);
  const std::string fresh = Pattern(300000, 2);
  const auto saveByRename = [](const fs::path& f, const fs::path&) {
    WriteFile(f.string() + ".new", "saved");
    fs::rename(f.string() + ".new", f);
  };
  enum class Then { NothingCopied, CopiedSourceKept };
  const struct {
    const char* what;
    const char* options;
    bool afterCopy;  // changed after its copy, before the delete
    std::function<void(const fs::path& source, const fs::path& copy)> change;
    Then then;
    const char* line;
  } cases[] = {
      {"truncated while copied", "/m", false,
       [](const fs::path& f, const fs::path&) { fs::resize_file(f, 1000); }, Then::NothingCopied,
       "changed or could not be read whole"},
      {"truncated while copied, no move", "", false,
       [](const fs::path& f, const fs::path&) { fs::resize_file(f, 1000); }, Then::NothingCopied,
       "changed or could not be read whole"},
      {"rewritten as a short file while copied", "/m/v", false,
       [](const fs::path& f, const fs::path&) { WriteFile(f, "NEW CONTENT\n"); },
       Then::NothingCopied, "changed or could not be read whole"},
      {"appended to while copied", "/m", false,
       [](const fs::path& f, const fs::path&) { std::ofstream(f, std::ios::app) << "more"; },
       Then::CopiedSourceKept, "changed after its copy began"},
      {"rewritten, same length, while copied", "/m", false,
       [&](const fs::path& f, const fs::path&) { WriteFile(f, fresh); }, Then::CopiedSourceKept,
       "changed after its copy began"},
      {"saved by rename after its copy", "/m", true, saveByRename, Then::CopiedSourceKept,
       "changed after its copy began"},
      {"saved by rename after its copy, checked", "/m/v", true, saveByRename,
       Then::CopiedSourceKept, "changed after its copy began"},
      {"copy removed from the target", "/m", true,
       [](const fs::path&, const fs::path& copy) { fs::remove(copy); }, Then::CopiedSourceKept,
       "its copy is gone from the target"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QvRun qv;
    const fs::path src = qv.Drive('C') / "work";
    const fs::path dst = qv.Drive('D');
    std::map<std::string, std::string> files = {{"a.dat", "first"}, {"b.dat", "second"}};
    if (!c.afterCopy) files = {{"f.dat", old}};
    for (const auto& [name, contents] : files) WriteFile(src / name, contents);
    std::string changed;  // the file changed, and its contents then
    std::string expectedSource;
    qv.keys.PressDuringCopy("", c.afterCopy ? 2 : 1, [&] {
      for (const auto& file : files) {
        if (c.afterCopy && !fs::exists(dst / file.first)) continue;
        changed = file.first;
        break;
      }
      c.change(src / changed, dst / changed);
      expectedSource = ReadFile(src / changed);
    });
    qv.SetWorkingDirectory(src);

    EXPECT_EQ(qv.Run({c.afterCopy ? "*.dat" : "f.dat", "d:\\", c.options}), qv::kExitFilesNotDone)
        << qv.Text();
    ASSERT_FALSE(changed.empty());
    EXPECT_TRUE(ReadFile(src / changed) == expectedSource) << "the source lost its new contents";
    const bool move = std::string(c.options).find("/m") != std::string::npos;
    const fs::path copy = dst / changed;
    if (c.then == Then::NothingCopied) {
      EXPECT_FALSE(fs::exists(copy)) << "a piece under the whole name";
    } else if (c.afterCopy && fs::exists(copy)) {
      EXPECT_TRUE(ReadFile(copy) == files[changed]);
    } else if (!c.afterCopy) {
      // As long as the open found it; what it holds is what was read.
      EXPECT_EQ(fs::file_size(copy), old.size());
    }
    // The file not changed was moved as usual.
    for (const auto& [name, contents] : files) {
      if (name == changed) continue;
      EXPECT_EQ(fs::exists(src / name), !move) << name;
      EXPECT_EQ(ReadFile(dst / name), contents) << name;
    }
    EXPECT_NE(qv.FindRow(c.line), 0) << qv.Text();
    if (c.then == Then::CopiedSourceKept) {
      EXPECT_NE(qv.FindRow("1 file(s) copied, source kept"), 0) << qv.Text();
      if (c.afterCopy) {
        EXPECT_NE(qv.FindRow("1 file(s) moved"), 0) << qv.Text();
      }
    } else {
      EXPECT_NE(qv.FindRow("1 file(s) not done"), 0) << qv.Text();
    }
  }
}

// With /V, a source removed by another program right after its copy (as a
// move of the same folder by another program does) has nothing to be
// checked against: a line of its own, and the run goes on. Both sources go
// once the first file's data is copied.
TEST(ChangingSource, ASourceGoneBeforeItsCheckIsALineOfItsOwn) {
  for (const char* options : {"/v", "/m/v"}) {
    SCOPED_TRACE(options);
    QvRun qv;
    const fs::path src = qv.Drive('C') / "work";
    const fs::path dst = qv.Drive('D');
    WriteFile(src / "a.dat", "first");
    WriteFile(src / "b.dat", "second");
    // Polls: the first file's own, then after its one step of data.
    qv.keys.PressDuringCopy("", 1, [&] {
      fs::remove(src / "a.dat");
      fs::remove(src / "b.dat");
    });
    qv.SetWorkingDirectory(src);

    EXPECT_EQ(qv.Run({"*.dat", "d:\\", options}), qv::kExitFilesNotDone) << qv.Text();
    // The first file was copied whole before its source went.
    EXPECT_EQ(fs::exists(dst / "a.dat") + fs::exists(dst / "b.dat"), 1);
    EXPECT_NE(qv.FindRow("2 file(s) not done"), 0) << qv.Text();
    for (const char* name : {"a.dat", "b.dat"}) {
      const int row = qv.FindRow(std::string("-> D:\\") + name);
      EXPECT_NE(qv.Row(row).find("File not found"), std::string::npos) << qv.Text();
    }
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
