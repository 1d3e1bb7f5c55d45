// Which spelling a folder holds: the exact one asked of the file system
// every time, a case twin from a listing read once per pass and kept
// current with the run's own changes.

#include "platform/hostfs/folder_listings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/ssh_share.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using qvtest::TempDir;
using qvtest::WriteFile;

// A folder held open as the services hold it.
class Folder {
 public:
  explicit Folder(const fs::path& path)
      : descriptor_(open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {
    struct stat info {};
    if (fstat(descriptor_, &info) == 0) key_ = FolderKey{info.st_dev, info.st_ino};
  }
  ~Folder() { close(descriptor_); }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  std::optional<std::string> Spelling(FolderListings& listings, const std::string& name) const {
    return listings.Spelling(descriptor_, key_, name);
  }
  FolderKey Key() const { return key_; }

 private:
  int descriptor_;
  FolderKey key_;
};

TEST(FolderListings, TheExactSpellingWinsElseTheSmallestTwin) {
  TempDir dir;
  for (const char* name : {"ReadMe", "readme", "README"}) WriteFile(dir / name, name);
  WriteFile(dir / "\xC3\x84rger", "");
  FolderListings listings;
  const Folder folder(dir.path());
  EXPECT_EQ(folder.Spelling(listings, "rEaDmE"), "README");
  EXPECT_EQ(folder.Spelling(listings, "readme"), "readme");
  EXPECT_EQ(folder.Spelling(listings, "\xC3\xA4RGER"), "\xC3\x84rger");
  EXPECT_EQ(folder.Spelling(listings, "missing"), std::nullopt);
}

// Another program's removal is seen at once (what the listing offers is
// confirmed first), its new names from the next pass on; the run's own
// changes at once.
TEST(FolderListings, ChangesBehindItsBackAreNeverHiddenForLong) {
  TempDir dir;
  WriteFile(dir / "file.txt", "x");
  FolderListings listings;
  const Folder folder(dir.path());
  EXPECT_EQ(folder.Spelling(listings, "FILE.TXT"), "file.txt");
  ASSERT_EQ(rename((dir / "file.txt").c_str(), (dir / "File.Txt").c_str()), 0);
  EXPECT_EQ(folder.Spelling(listings, "FILE.TXT"), std::nullopt) << "gone, its twin new";
  EXPECT_EQ(folder.Spelling(listings, "File.Txt"), std::nullopt);
  listings.StartPass();
  EXPECT_EQ(folder.Spelling(listings, "FILE.TXT"), "File.Txt");

  WriteFile(dir / "Mine.TXT", "");
  listings.Added(folder.Key(), "Mine.TXT");
  EXPECT_EQ(folder.Spelling(listings, "mine.txt"), "Mine.TXT");
  ASSERT_EQ(unlink((dir / "Mine.TXT").c_str()), 0);
  listings.Removed(folder.Key(), "Mine.TXT");
  EXPECT_EQ(folder.Spelling(listings, "mine.txt"), std::nullopt);
}

// A listing belongs to the folder, not its path: two paths to one folder
// share it, a folder replaced at its path gets its own.
TEST(FolderListings, AListingFollowsTheFolderNotThePath) {
  TempDir dir;
  WriteFile(dir / "real/Entry", "x");
  fs::create_directory_symlink(dir / "real", dir / "alias");
  FolderListings listings;
  EXPECT_EQ(listings.SpellingAt((dir / "real").string(), "ENTRY"), "Entry");
  EXPECT_EQ(listings.SpellingAt((dir / "alias").string(), "ENTRY"), "Entry");

  ASSERT_EQ(rename((dir / "real").c_str(), (dir / "gone").c_str()), 0);
  WriteFile(dir / "real/New.txt", "x");
  EXPECT_EQ(listings.SpellingAt((dir / "real").string(), "ENTRY"), std::nullopt);
  EXPECT_EQ(listings.SpellingAt((dir / "real").string(), "NEW.TXT"), "New.txt");
}

// Thousands of new names in a big folder: each costs its exact look-up and
// a look in the listing, which the run keeps current itself.
TEST(FolderListings, StaysCurrentWhileManyFilesArriveInABigFolder) {
  TempDir dir;
  const fs::path big = dir / "big";
  fs::create_directory(big);
  for (int k = 0; k < 20000; ++k) WriteFile(big / ("entry" + std::to_string(k)), "");
  FolderListings listings;
  const Folder folder(big);
  for (int k = 0; k < 3000; ++k) {
    const std::string name = "copy" + std::to_string(k) + ".txt";
    const std::string asked = "COPY" + std::to_string(k) + ".TXT";
    ASSERT_EQ(folder.Spelling(listings, asked), std::nullopt);
    WriteFile(big / name, "");
    listings.Added(folder.Key(), name);
    ASSERT_EQ(folder.Spelling(listings, asked), name);
  }
  EXPECT_EQ(folder.Spelling(listings, "ENTRY19999"), "entry19999");
}

// On a share the same holds: the folder is read once per pass.
TEST(FolderListingsOnAShare, AFolderIsReadOncePerPass) {
  qvtest::SshShare share;
  QV_REQUIRE_SHARE(share);
  const fs::path path = share.Mount() / "t";
  fs::create_directories(path);
  WriteFile(path / "Old.txt", "x");
  FolderListings listings;
  const Folder folder(path);
  EXPECT_EQ(folder.Spelling(listings, "old.TXT"), "Old.txt");
  WriteFile(path / "Late.TXT", "y");
  EXPECT_EQ(folder.Spelling(listings, "late.txt"), std::nullopt);
  listings.StartPass();
  EXPECT_EQ(folder.Spelling(listings, "late.txt"), "Late.TXT");
}

}  // namespace
}  // namespace qv
