/*
 * Checks the way from a DOS path to a host path. ParseDosPath splits the text into drive, root
 * flag and components without touching the disk; HostNames then walks those components from a base
 * folder and finds the host's spelling of each name, ignoring case. HostNames keeps folder
 * listings between calls, so much of the work here is changing folders directly through the host
 * and asking again. On a network share the listing is instead kept for a whole pass, which
 * StartPass begins and Added updates.
 */
#include "platform/hostfs/host_paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/fs/dos_error.h"
#include "support/ssh_share.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

using qvtest::TempDir;
using qvtest::WriteFile;

// Turns a refusal into its error number so that it can be compared; 0 means the path was accepted.
// Other exception types pass through and fail the test.
int ErrorOf(std::string_view text) {
  try {
    ParseDosPath(text);
  } catch (const DosError& error) {
    return error.number();
  }
  return 0;
}

TEST(ParseDosPath, TakesDriveRootAndComponentsApart) {
  const struct {
    const char* text;
    // Zero means that the text names no drive, which is kept apart from rooted: "\" has a root but
    // no drive, and "A:" a drive but no root.
    char drive;
    bool rooted;
    std::vector<std::string> components;
  } cases[] = {
      {"C:\\WORK\\A.TXT", 'C', true, {"WORK", "A.TXT"}},
      {"d:notes", 'D', false, {"notes"}},
      {"A:", 'A', false, {}},
      {"\\", 0, true, {}},
      {"", 0, false, {}},
      {"sub\\..\\.\\x", 0, false, {"sub", "..", ".", "x"}},
      {"C:\\dir\\", 'C', true, {"dir"}},
      {"C:\\My Files\\*.txt", 'C', true, {"My Files", "*.txt"}},
  };
  for (const auto& c : cases) {
    const DosPath path = ParseDosPath(c.text);
    EXPECT_EQ(path.drive, c.drive) << c.text;
    EXPECT_EQ(path.rooted, c.rooted) << c.text;
    // Dots are kept as components, since only the later walk knows the starting folder that ".."
    // climbs from. A trailing backslash adds no empty component.
    EXPECT_EQ(path.components, c.components) << c.text;
  }
}

TEST(ParseDosPath, RefusesWhatNoHostNameHolds) {
  EXPECT_EQ(ErrorOf("1:\\x"), err::kDeviceUnavailable);
  EXPECT_EQ(ErrorOf("C:\\a/b"), err::kBadFileName);
  // The length is given because a plain literal would end at the NUL: the six characters are C,
  // colon, backslash, a, NUL and b.
  EXPECT_EQ(ErrorOf(std::string_view("C:\\a\0b", 6)), err::kBadFileName);
}

class HostNamesTest : public ::testing::Test {
 protected:
  // The start folder counts only for a path without a root: "FILE.TXT" from {"Data", "Sub"} is
  // sought in Data/Sub, while "\DATA" ignores the start.
  std::string Resolve(const std::string& dos, const std::vector<std::string>& start = {}) {
    return names.Resolve(dir.str(), start, ParseDosPath(dos)).Full();
  }
  std::string At(const std::string& relative) const { return (dir / relative).string(); }

  TempDir dir;
  // One HostNames serves a whole test, so a listing cached by an early question is still there for
  // the later ones.
  HostNames names;
};

TEST_F(HostNamesTest, KeepsExistingSpellingsAndTakesNewNamesAsWritten) {
  WriteFile(dir / "Data/Sub/File.txt", "x");
  std::filesystem::create_directories(dir / "\xC3\x84rger");
  const struct {
    std::string dos;
    std::vector<std::string> start;
    std::string host;
  } cases[] = {
      {"\\DATA\\SUB\\FILE.TXT", {}, "Data/Sub/File.txt"},
      {"\\data\\sub\\new.TXT", {}, "Data/Sub/new.TXT"},
      {"\\NEWDIR\\SUB\\X", {}, "NEWDIR/SUB/X"},
      {"\\DATA\\.\\SUB", {}, "Data/Sub"},
      {"\\DATA\\..\\..\\..\\DATA", {}, "Data"},
      {"FILE.TXT", {"Data", "Sub"}, "Data/Sub/File.txt"},
      {"..\\..\\..", {"Data", "Sub"}, ""},
      {"\\DATA", {"Data", "Sub"}, "Data"},
      {"\\NEW\\..\\data", {}, "Data"},
      {"\\\xC3\xA4RGER", {}, "\xC3\x84rger"},
      {"\\\xC3\x84RGER", {}, "\xC3\x84rger"},
  };
  // Climbing stops at the base folder: "..\..\.." from Data/Sub has one step too many and still
  // ends there, which the empty host name stands for. A ".." also cancels a folder that does not
  // exist, as in "\NEW\..\data".
  for (const auto& c : cases) {
    EXPECT_EQ(Resolve(c.dos, c.start), c.host.empty() ? dir.str() : At(c.host)) << c.dos;
  }
}

TEST_F(HostNamesTest, ChoosesTheSmallestSpellingWhenSeveralDifferOnlyInCase) {
  for (const char* name : {"ReadMe", "readme", "README"}) WriteFile(dir / name, name);
  // No file is spelled "rEaDmE", so the smallest by bytes is taken: "README" comes before "ReadMe"
  // because E (0x45) is less than e (0x65). A fixed choice keeps the answer independent of the
  // order in which the host lists the folder.
  EXPECT_EQ(Resolve("\\rEaDmE"), At("README"));
  // The exact spelling always wins.
  EXPECT_EQ(Resolve("\\readme"), At("readme"));
}

TEST_F(HostNamesTest, SeesChangesMadeBehindItsBack) {
  const std::string d = dir.str();
  WriteFile(dir / "file.txt", "x");
  EXPECT_EQ(names.Find(d, "FILE.TXT"), "file.txt");
  // Without a cached listing the following checks would pass trivially, since each question would
  // read the folder afresh.
  ASSERT_EQ(names.CachedDirectories(), 1u) << "the listing should be cached";

  ASSERT_EQ(rename(At("file.txt").c_str(), At("File.Txt").c_str()), 0);
  EXPECT_EQ(names.Find(d, "FILE.TXT"), "File.Txt");

  const int fd = open(At("FILE.txt").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  close(fd);
  // Both File.Txt and FILE.txt exist now and neither is the exact spelling asked for, so the
  // smaller one, FILE.txt, is the answer.
  EXPECT_EQ(names.Find(d, "file.TXT"), "FILE.txt");

  // Both spellings must go before the name counts as missing; a listing that forgot only one of
  // them would still answer here.
  ASSERT_EQ(unlink(At("FILE.txt").c_str()), 0);
  ASSERT_EQ(unlink(At("File.Txt").c_str()), 0);
  EXPECT_EQ(names.Find(d, "FILE.TXT"), std::nullopt);

  ASSERT_EQ(mkdir(At("Sub").c_str(), 0755), 0);
  EXPECT_EQ(names.Find(d, "SUB"), "Sub");
}

TEST_F(HostNamesTest, SeesADirectoryReplacedUnderItsPath) {
  WriteFile(dir / "p/d/old.txt", "x");
  const std::string d = At("p/d");
  EXPECT_EQ(names.Find(d, "OLD.TXT"), "old.txt");

  // The watched directory itself moves away.
  ASSERT_EQ(rename(d.c_str(), At("p/gone").c_str()), 0);
  // A new folder now stands at the old path. The listing belongs to the moved folder, so answering
  // from it would still find old.txt.
  WriteFile(dir / "p/d/New.txt", "x");
  EXPECT_EQ(names.Find(d, "OLD.TXT"), std::nullopt);
  EXPECT_EQ(names.Find(d, "NEW.TXT"), "New.txt");

  // Its parent moves away: no event reaches the watched directory.
  ASSERT_EQ(rename(At("p").c_str(), At("q").c_str()), 0);
  WriteFile(dir / "p/d/Third.txt", "x");
  EXPECT_EQ(names.Find(d, "NEW.TXT"), std::nullopt);
  EXPECT_EQ(names.Find(d, "THIRD.TXT"), "Third.txt");
}

TEST_F(HostNamesTest, OneDirectoryReachedByTwoPathsSharesItsListing) {
  WriteFile(dir / "real/Entry", "x");
  std::filesystem::create_directory_symlink(dir / "real", dir / "alias");
  EXPECT_EQ(names.Find(At("real"), "ENTRY"), "Entry");
  EXPECT_EQ(names.Find(At("alias"), "ENTRY"), "Entry");
  ASSERT_EQ(rename(At("real/Entry").c_str(), At("real/Other").c_str()), 0);
  // The rename was made through the other path, so a separate listing for the alias could still
  // hold the old name.
  EXPECT_EQ(names.Find(At("alias"), "ENTRY"), std::nullopt);
  EXPECT_EQ(names.Find(At("real"), "OTHER"), "Other");
}

TEST_F(HostNamesTest, StaysCurrentWhileManyFilesArriveInABigDirectory) {
  const std::string d = At("big");
  ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
  // The folder is made large first, so that reading it again for each of the 6000 questions below
  // would mean going through at least 120 million entries.
  for (int k = 0; k < 20000; ++k) {
    const int fd = open((d + "/entry" + std::to_string(k)).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  for (int k = 0; k < 3000; ++k) {
    const std::string name = "copy" + std::to_string(k) + ".txt";
    // Asking before the file exists puts the listing to the test: the missing answer must not be
    // remembered once the file has been created.
    ASSERT_EQ(names.Find(d, "COPY" + std::to_string(k) + ".TXT"), std::nullopt);
    const int fd = open((d + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(names.Find(d, "COPY" + std::to_string(k) + ".TXT"), name);
  }
  EXPECT_EQ(names.CachedDirectories(), 1u);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A share's folder is read once per pass for the case-blind question: a new
// name costs its exact look-up, not a listing of the whole folder. What the
// program makes there itself enters that listing; the next pass reads the
// folder again.
TEST(HostNamesOnAShare, AFolderIsReadOncePerPass) {
  qvtest::SshShare share;
  QV_REQUIRE_SHARE(share);
  const std::filesystem::path folder = share.Mount() / "t";
  std::filesystem::create_directories(folder);
  WriteFile(folder / "Old.txt", "x");
  // FindInHeld works on a folder the caller has already opened; the descriptor stays the caller's
  // and is closed at the end of the test.
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  HostNames names;
  names.StartPass();
  EXPECT_EQ(names.FindInHeld(folder.string(), descriptor, "old.TXT"), "Old.txt");
  EXPECT_EQ(names.FindInHeld(folder.string(), descriptor, "new1.txt"), std::nullopt);
  // Made behind the names' back, through the same mount (which drops that
  // client's own cache of the folder): this pass does not read it again.
  WriteFile(folder / "Late.TXT", "y");
  EXPECT_EQ(names.FindInHeld(folder.string(), descriptor, "late.txt"), std::nullopt);
  // Added reports a name without any file being made, so the answer that follows can only come
  // from the listing.
  names.Added(folder.string(), "Mine.TXT");
  EXPECT_EQ(names.FindInHeld(folder.string(), descriptor, "MINE.txt"), "Mine.TXT");
  // An exact name is always asked of the file system.
  EXPECT_EQ(names.FindInHeld(folder.string(), descriptor, "Late.TXT"), "Late.TXT");

  names.StartPass();
  EXPECT_EQ(names.FindInHeld(folder.string(), descriptor, "late.txt"), "Late.TXT");
  close(descriptor);
}

}  // namespace
}  // namespace qv
