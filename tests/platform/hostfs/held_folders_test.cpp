// Folders held open between calls must never send a file to the wrong place:
// a folder renamed, removed, replaced or covered by a mount while it is held
// is found again at its path before the next file is written.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/hostfs/posix_file_services.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using qvtest::ReadFile;
using qvtest::TempDir;
using qvtest::WriteFile;

DriveMap DriveOn(const TempDir& d) {
  DriveMap map;
  map.Map('D', d.str());
  return map;
}

void CreateWith(FileServices& files, const std::string& name, const std::string& text) {
  auto file = files.CreatePending(name);
  file->Handle().Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  file->Commit(ReplaceRule::Nothing);
}

void InAnotherProcess(const std::function<void()>& change) {
  const pid_t child = fork();
  if (child == 0) {
    change();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(status, 0);
}

struct Change {
  const char* what;
  // Looks of the path at intervals: none (only the watch and failures
  // count), or before every call.
  std::chrono::nanoseconds recheck;
  std::function<void(const fs::path& out)> apply;
};

TEST(HeldFolders, AChangedFolderIsFoundAgainAtItsPath) {
  constexpr std::chrono::hours kNever{24};
  const Change changes[] = {
      {"renamed away, a new one made", kNever,
       [](const fs::path& out) {
         fs::rename(out, out.parent_path() / "OLD");
         fs::create_directory(out);
       }},
      {"renamed away by another program, a new one made", kNever,
       [](const fs::path& out) {
         InAnotherProcess([&] {
           fs::rename(out, out.parent_path() / "OLD");
           fs::create_directory(out);
         });
       }},
      {"removed and made again", kNever,
       [](const fs::path& out) {
         fs::remove_all(out);
         fs::create_directory(out);
       }},
      {"its parent renamed, both made again", std::chrono::nanoseconds(0),
       [](const fs::path& out) {
         fs::rename(out.parent_path(), out.parent_path().parent_path() / "PARENT.OLD");
         fs::create_directories(out);
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    TempDir d;
    const fs::path out = d / "PARENT" / "OUT";
    fs::create_directories(out);
    PosixFileServices files(DriveOn(d), d.str(), change.recheck);
    CreateWith(files, "D:\\PARENT\\OUT\\ONE", "1");
    ASSERT_TRUE(files.Exists("D:\\PARENT\\OUT\\ONE"));
    change.apply(out);
    // The next file's turn: a new name.
    CreateWith(files, "D:\\PARENT\\OUT\\TWO", "2");
    EXPECT_FALSE(files.Exists("D:\\PARENT\\OUT\\ONE"));
    EXPECT_EQ(ReadFile(out / "TWO"), "2");
    EXPECT_EQ(files.FileSize("D:\\PARENT\\OUT\\TWO"), 1);
    EXPECT_FALSE(fs::exists(d / "OLD" / "TWO"));
    EXPECT_FALSE(fs::exists(d / "PARENT.OLD" / "OUT" / "TWO"));
  }
}

TEST(HeldFolders, AMountOnTopIsWrittenTo) {
  TempDir d;
  const fs::path out = d / "OUT";
  fs::create_directories(out);
  PosixFileServices files(DriveOn(d), d.str(), std::chrono::nanoseconds(0));
  CreateWith(files, "D:\\OUT\\ONE", "1");
  qvtest::TmpfsMount mount(out, "size=1m");
  QV_REQUIRE_MOUNT(mount);
  CreateWith(files, "D:\\OUT\\TWO", "2");
  EXPECT_EQ(ReadFile(out / "TWO"), "2");
  EXPECT_FALSE(files.Exists("D:\\OUT\\ONE"));
}

TEST(HeldFolders, AMoveBetweenHeldFoldersKeepsBothListingsCurrent) {
  TempDir d;
  fs::create_directories(d / "A");
  fs::create_directories(d / "B");
  WriteFile(d / "A" / "file.txt", "x");
  PosixFileServices files(DriveOn(d), d.str());
  ASSERT_TRUE(files.Exists("D:\\A\\FILE.TXT"));
  ASSERT_FALSE(files.Exists("D:\\B\\FILE.TXT"));
  files.RenameFile("D:\\A\\FILE.TXT", "D:\\B\\FILE.TXT");
  EXPECT_FALSE(files.Exists("D:\\A\\FILE.TXT"));
  EXPECT_TRUE(files.Exists("D:\\B\\FILE.TXT"));
  // The case-blind name given stays as the host spelled it.
  EXPECT_TRUE(fs::exists(d / "B" / "FILE.TXT"));
  EXPECT_EQ(files.OpenRead("D:\\B\\file.txt")->Length(), 1);
}

// A folder's own move is taken in before the next name; the listings' name
// changes, most of them the program's own and entered already, at most a
// millisecond late. Another program's new name must still be seen then.
TEST(HeldFolders, AnotherProgramsNewNameIsSeenOnceAMillisecondHasPassed) {
  TempDir d;
  fs::create_directories(d / "OUT");
  PosixFileServices files(DriveOn(d), d.str());
  ASSERT_FALSE(files.ExistingSpelling("D:\\OUT\\ONE"));  // lists the folder
  WriteFile(d / "OUT" / "two", "2");
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  EXPECT_EQ(files.ExistingSpelling("D:\\OUT\\TWO"), "two");
  EXPECT_EQ(files.FileSize("D:\\OUT\\TWO"), 1);
}

// A file being written keeps its folder open when the services let go of it
// (a change of directory drops every held folder): the folder's descriptor
// number must not come to stand for another folder opened meanwhile.
TEST(HeldFolders, AFileBeingWrittenKeepsItsFolderWhenTheFolderIsDropped) {
  TempDir d;
  fs::create_directories(d / "OUT");
  fs::create_directories(d / "ELSE");
  PosixFileServices files(DriveOn(d), d.str());
  auto pending = files.CreatePending("D:\\OUT\\NEW.TXT");
  const std::string text = "kept";
  pending->Handle().Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  files.ChangeDirectory("D:\\");
  // Held again, another folder may take a freed descriptor number.
  CreateWith(files, "D:\\ELSE\\OTHER.TXT", "x");
  pending->Commit(ReplaceRule::Nothing);
  EXPECT_EQ(ReadFile(d / "OUT" / "NEW.TXT"), "kept");
  EXPECT_FALSE(fs::exists(d / "ELSE" / "NEW.TXT"));
}

}  // namespace
}  // namespace qv
