/*
 * Checks how drive letters are mapped to host folders and how a host folder is traced back to a
 * letter. One half feeds mapping text to ParseDriveMappings and reads the outcome from both the
 * drive map and the list of refused entries, so one bad entry must not spoil its neighbours. The
 * other half fills a DriveMap by hand and asks Locate for the drive and the path components below
 * its root. C: stands for the host root unless it is mapped elsewhere, which makes it the fallback
 * in both halves.
 */
#include "platform/hostfs/drive_map.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace qv {
namespace {

// relative_path drops the leading slash, so "/usr/lib" becomes {"usr", "lib"}, the form Locate
// gives for a folder below C: at "/".
std::vector<std::string> Components(const std::filesystem::path& path) {
  std::vector<std::string> components;
  for (const auto& part : path.relative_path()) components.push_back(part.string());
  return components;
}

TEST(DriveMappings, ParsesGoodEntriesAndCollectsBadOnes) {
  const struct {
    const char* text;
    std::vector<std::pair<char, std::string>> roots;
    std::vector<std::string> bad;
  } cases[] = {
      {"", {{'C', "/"}}, {}},
      {"A=/media/floppy;D=/srv/data", {{'A', "/media/floppy"}, {'D', "/srv/data"}, {'C', "/"}}, {}},
      {"a=/media/floppy", {{'A', "/media/floppy"}}, {}},
      {" d=/srv/data ; e=/tmp/x/ ;", {{'D', "/srv/data"}, {'E', "/tmp/x"}}, {}},
      {"C=/home/user//work", {{'C', "/home/user/work"}}, {}},
      {"E=/", {{'E', "/"}}, {}},
      {";;", {{'C', "/"}}, {}},
      {"D=relative/dir", {{'D', ""}}, {"D=relative/dir"}},
      {"D=", {{'D', ""}}, {"D="}},
      {"1=/tmp", {}, {"1=/tmp"}},
      {"DD=/tmp", {{'D', ""}}, {"DD=/tmp"}},
      {"D/tmp", {{'D', ""}}, {"D/tmp"}},
      {"=/tmp", {}, {"=/tmp"}},
      {"D=/a;d=/b", {{'D', "/a"}}, {"d=/b"}},
      {"x;x; y", {}, {"x", "y"}},
      {"C=oops", {{'C', "/"}}, {"C=oops"}},
  };
  for (const auto& c : cases) {
    const ParsedDrives parsed = ParseDriveMappings(c.text);
    for (const auto& [letter, root] : c.roots) {
      // A refused letter stays unmapped and has an empty root, as D does for "D=". Of two entries
      // for one letter the first wins: "D=/a;d=/b" keeps "/a" and reports "d=/b".
      EXPECT_EQ(parsed.drives.HostRoot(letter), root) << c.text << " " << letter;
    }
    // Refused entries come back trimmed and in the order of the text, while blank ones between
    // semicolons are dropped without a report: "x;x; y" gives "x" and "y", the repeated "x" being
    // reported once.
    EXPECT_EQ(parsed.badEntries, c.bad) << c.text;
  }
}

// A diskette image may be named from the working directory; a folder may not.
TEST(DriveMappings, ARelativeImageIsTakenFromTheWorkingDirectory) {
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "disks");
  qvtest::WriteFile(dir / "disks/old.ima", "");
  // Only old.ima exists, yet backup-01.img is accepted as well, so a missing image is no reason to
  // refuse an entry. The folder "disks" does exist and is still refused, because its path is
  // relative.
  const ParsedDrives parsed =
      ParseDriveMappings("A=disks/backup-01.img;B=disks/old.ima;D=disks", dir.str());
  EXPECT_EQ(parsed.drives.HostRoot('A'), (dir / "disks/backup-01.img").string());
  EXPECT_EQ(parsed.drives.HostRoot('B'), (dir / "disks/old.ima").string());
  EXPECT_FALSE(parsed.drives.IsMapped('D'));
  EXPECT_EQ(parsed.badEntries, std::vector<std::string>{"D=disks"});
}

TEST(DriveMappings, UnmappedLettersHaveNoRoot) {
  const ParsedDrives parsed = ParseDriveMappings("A=/a");
  EXPECT_FALSE(parsed.drives.IsMapped('B'));
  // A character that is no drive letter is simply unmapped and raises nothing.
  EXPECT_FALSE(parsed.drives.IsMapped('1'));
  EXPECT_TRUE(parsed.drives.IsMapped('a'));
  EXPECT_TRUE(parsed.drives.IsMapped('c'));
}

TEST(DriveMapLocate, LongestMappingHoldingTheDirectoryWins) {
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "data/work/deep");
  const std::string data = (dir / "data").string();
  DriveMap map;
  map.Map('D', data);
  // E: lies inside D:, so a folder below data/work is held by three roots: "/", D: and E:. The
  // longest must win whatever the order of mapping.
  map.Map('E', (dir / "data/work").string());

  const struct {
    std::string where;
    char drive;
    std::vector<std::string> directory;
  } cases[] = {
      {(dir / "data/work/deep").string(), 'E', {"deep"}},
      {(dir / "data/work").string(), 'E', {}},
      {data, 'D', {}},
      // A sibling whose name starts like a mapping is not inside it: only
      // C:, the host root, holds it.
      {data + "work", 'C', Components(data + "work")},
      {"/usr/lib", 'C', {"usr", "lib"}},
  };
  for (const auto& c : cases) {
    const DriveMap::Location location = map.Locate(c.where);
    EXPECT_EQ(location.drive, c.drive) << c.where;
    EXPECT_EQ(location.directory, c.directory) << c.where;
  }
}

TEST(DriveMapLocate, NoMappingHoldsItGivesCAtItsRoot) {
  DriveMap map;
  // Mapping C: away from "/" removes the root that would hold any path, which is the only way to
  // reach this fallback.
  map.Map('C', "/srv/nowhere-qv");
  const DriveMap::Location location = map.Locate("/usr/lib");
  EXPECT_EQ(location.drive, 'C');
  EXPECT_TRUE(location.directory.empty());
}

TEST(DriveMapLocate, SeesThroughSymbolicLinksInTheMapping) {
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "real/sub");
  std::filesystem::create_directory_symlink(dir / "real", dir / "alias");
  DriveMap map;
  // The mapping is given through the link and the question through the real path, so comparing the
  // two texts alone would miss the match and fall back to C:.
  map.Map('D', (dir / "alias").string());
  const DriveMap::Location location = map.Locate((dir / "real/sub").string());
  EXPECT_EQ(location.drive, 'D');
  EXPECT_EQ(location.directory, std::vector<std::string>{"sub"});
}

}  // namespace
}  // namespace qv
