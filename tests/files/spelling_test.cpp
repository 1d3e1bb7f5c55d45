// Names that differ only in letter case are different files on Linux: a typed
// name means the exact spelling first, each listed file is one file, and no
// file of a run replaces what an earlier one wrote.

#include <gtest/gtest.h>

#include <set>

#include "support/qv_run.h"
#include "support/work_folder_test.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// Every regular file below `root`: relative name -> contents.
std::map<std::string, std::string> Files(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), root).string()] = ReadFile(entry.path());
    }
  }
  return files;
}

class Spelling : public WorkFolderTest {};

// A name without wildcards: the exact spelling, else the one case-blind match,
// else (several, none exact) an error naming them, with nothing copied.
TEST_F(Spelling, ATypedNameMeansOneFile) {
  const struct {
    std::vector<std::string> present;
    const char* typed;
    int code;
    std::map<std::string, std::string> copied;
  } cases[] = {
      {{"a.txt", "A.TXT"}, "a.txt", 0, {{"a.txt", "a.txt"}}},
      {{"a.txt", "A.TXT"}, "A.TXT", 0, {{"A.TXT", "A.TXT"}}},
      {{"A.TXT"}, "a.txt", 0, {{"A.TXT", "A.TXT"}}},
      {{"a.Txt", "A.tXT"}, "a.txt", 53, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    fs::remove_all(src);
    fs::remove_all(dst);
    fs::create_directories(src);
    fs::create_directories(dst);
    for (const std::string& name : c.present) WriteFile(src / name, name);
    EXPECT_EQ(qv.Run({c.typed, "d:\\", "/k"}), c.code) << qv.Text();
    EXPECT_EQ(Files(dst), c.copied);
    if (c.code != 0) {
      EXPECT_NE(qv.FindRow("a.txt could be A.tXT and a.Txt"), 0) << qv.Text();
      EXPECT_NE(qv.FindRow("File not found 53"), 0) << qv.Text();
    }
  }
}

// A name typed for a new file or folder is made as typed; an existing entry
// that differs only in letter case is still the target.
TEST(TypedTarget, ANewNameIsMadeAsTyped) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> present;  // in D: beforehand
    std::map<std::string, std::string> after;
  } cases[] = {
      {{"x.jpg", "d:\\my_Photo.jpg"}, {}, {{"my_Photo.jpg", "x"}}},
      {{"x.jpg", "d:\\newFolder\\sub", "/y"}, {}, {{"newFolder/sub", "x"}}},
      {{"*.jpg", "d:\\Pics", "/y"}, {}, {{"Pics/x.jpg", "x"}}},
      {{"x.jpg", "d:\\my_Photo.jpg", "/k"}, {"MY_PHOTO.JPG"}, {{"MY_PHOTO.JPG", "x"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    QvRun qv;
    WriteFile(qv.Drive('C') / "x.jpg", "x");
    qv.Drive('D');
    for (const std::string& name : c.present) WriteFile(qv.Drive('D') / name, "old");
    EXPECT_EQ(qv.Run(c.args), 0) << qv.Text();
    EXPECT_EQ(Files(qv.Drive('D')), c.after) << qv.Text();
  }
}

// Moving a.txt to another name must not take A.TXT along onto that name.
TEST_F(Spelling, ANamedMoveLeavesTheCaseTwinAlone) {
  WriteFile(src / "a.txt", "lower");
  WriteFile(src / "A.TXT", "UPPER");
  EXPECT_EQ(qv.Run({"a.txt", "b.txt", "/m", "/k"}), 0) << qv.Text();
  EXPECT_EQ(Files(src),
            (std::map<std::string, std::string>{{"A.TXT", "UPPER"}, {"b.txt", "lower"}}));
}

// Case twins in the source land on one target name: the second never
// replaces the first. A.TXT is listed first (ties go by bytes).
TEST_F(Spelling, ALaterFileNeverReplacesWhatTheRunWrote) {
  const struct {
    std::vector<std::string> args;
    const char* keys;
    std::map<std::string, std::string> source;
    std::map<std::string, std::string> target;
  } cases[] = {
      {{"/k"}, "", {{"a.txt", "lower"}}, {{"A.TXT", "UPPER"}}},
      {{"/s"}, "", {{"a.txt", "lower"}}, {{"A.TXT", "UPPER"}}},
      {{"/p"}, "r", {{"a.txt", "lower"}}, {{"A.TXT", "UPPER"}}},
      {{"/p"}, "pr", {{"a.txt", "lower"}}, {{"A.TXT", "UPPER"}}},
      {{"/b"}, "", {}, {{"A.BAK", "UPPER"}, {"A.TXT", "lower"}}},
  };
  for (const bool sameDrive : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.args[0] + " " + c.keys + (sameDrive ? " same drive" : ""));
      const fs::path out = sameDrive ? qv.Drive('C') / "out" : dst;
      fs::remove_all(src);
      fs::remove_all(out);
      fs::create_directories(src);
      fs::create_directories(out);
      WriteFile(src / "a.txt", "lower");
      WriteFile(src / "A.TXT", "UPPER");
      std::vector<std::string> args = {"*.txt", sameDrive ? "c:\\out" : "d:\\", "/m"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      qv.keys.Type(c.keys);
      const bool refused = c.args[0] != "/s" && c.args[0] != "/b";
      // A file left because the run wrote its target is not done.
      EXPECT_EQ(qv.Run(args), refused ? 5 : 0) << qv.Text();
      EXPECT_EQ(Files(src), c.source);
      EXPECT_EQ(Files(out), c.target);
      EXPECT_EQ(qv.FindRow("was written by this run") != 0, refused) << qv.Text();
      EXPECT_EQ(qv.FindRow("1 file(s) not done") != 0, refused) << qv.Text();
    }
  }
}

// Two targets that differ only in case: the one the copy goes to is decided
// once, and the other is never touched.
TEST_F(Spelling, ATargetTwinIsLeftAlone) {
  const struct {
    const char* mode;
    std::map<std::string, std::string> target;
  } cases[] = {
      {"/b", {{"A.BAK", "A"}, {"A.TXT", "new"}, {"a.TXT", "b"}}},
      {"/k", {{"A.TXT", "new"}, {"a.TXT", "b"}}},
      {"/s", {{"A.TXT", "A"}, {"a.TXT", "b"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    fs::remove_all(dst);
    WriteFile(src / "a.txt", "new");
    WriteFile(dst / "A.TXT", "A");
    WriteFile(dst / "a.TXT", "b");
    EXPECT_EQ(qv.Run({"a.txt", "d:\\", c.mode}), 0) << qv.Text();
    EXPECT_EQ(Files(dst), c.target);
  }
}

// dir and DIR side by side: the typed spelling wins for folders, in the
// source and in the target, and the two are not one folder.
TEST_F(Spelling, AnExactFolderSpellingWins) {
  WriteFile(src / "dir" / "x.txt", "small dir");
  WriteFile(src / "DIR" / "x.txt", "capital DIR");
  fs::create_directories(src / "out");
  EXPECT_EQ(qv.Run({"dir\\*.*", "out", "/m"}), 0) << qv.Text();
  EXPECT_EQ(Files(src), (std::map<std::string, std::string>{{"DIR/x.txt", "capital DIR"},
                                                            {"out/x.txt", "small dir"}}));

  fs::create_directories(src / "t" / "letters");
  fs::create_directories(src / "t" / "LETTERS");
  WriteFile(src / "dir" / "y.txt", "y");
  EXPECT_EQ(qv.Run({"dir\\y.txt", "t\\letters"}), 0) << qv.Text();
  EXPECT_EQ(ReadFile(src / "t" / "letters" / "y.txt"), "y");
  EXPECT_FALSE(fs::exists(src / "t" / "LETTERS" / "y.txt"));

  EXPECT_EQ(qv.Run({"dir\\y.txt", "DIR"}), 0) << qv.Text();  // not onto itself
  EXPECT_EQ(ReadFile(src / "DIR" / "y.txt"), "y");
}

// A listed name that holds "\\" (or begins with ":") is one file: it is
// copied under its own name and never taken as a path out of its folder.
TEST_F(Spelling, ABackslashInAListedNameIsPartOfTheName) {
  const fs::path root = qv.Drive('C') / "R";
  WriteFile(root / "home" / "docs" / "report.txt", "my thesis");
  WriteFile(root / "dl" / "report.txt", "downloaded");
  WriteFile(root / "dl" / "a\\..\\..\\home\\docs\\report.txt", "");
  WriteFile(root / "dl" / ":x.txt", "colon");
  WriteFile(qv.Drive('C') / "etc" / "hostname", "secret");
  WriteFile(root / "dl" / "b\\..\\..\\..\\etc\\hostname", "fake");
  fs::create_directories(root / "usb");
  qv.MapDrive('A', root / "usb");
  qv.SetWorkingDirectory(root / "dl");

  EXPECT_EQ(qv.Run({"*.txt", "a:", "/m", "/k"}), 0) << qv.Text();
  EXPECT_EQ(Files(root / "usb"),
            (std::map<std::string, std::string>{{":x.txt", "colon"},
                                                {"a\\..\\..\\home\\docs\\report.txt", ""},
                                                {"report.txt", "downloaded"}}));
  EXPECT_EQ(ReadFile(root / "home" / "docs" / "report.txt"), "my thesis");

  EXPECT_EQ(qv.Run({"*.*", "d:\\"}), 0) << qv.Text();
  EXPECT_EQ(ReadFile(dst / "b\\..\\..\\..\\etc\\hostname"), "fake");
  EXPECT_EQ(ReadFile(qv.Drive('C') / "etc" / "hostname"), "secret");
  EXPECT_EQ(Files(dst).size(), 1u);
}

}  // namespace
}  // namespace qvtest
