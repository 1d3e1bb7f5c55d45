// Folders held open between calls must never send a file to the wrong place:
// a folder renamed, removed, replaced or covered by a mount while it is held
// is found again at its path before the next file is written.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/fs/dos_error.h"
#include "platform/hostfs/posix_file_services.h"
#include "support/dos_error_of.h"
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
  std::function<void(const fs::path& out)> apply;
};

TEST(HeldFolders, AChangedFolderIsFoundAgainAtItsPath) {
  const Change changes[] = {
      {"renamed away, a new one made",
       [](const fs::path& out) {
         fs::rename(out, out.parent_path() / "OLD");
         fs::create_directory(out);
       }},
      {"renamed away by another program, a new one made",
       [](const fs::path& out) {
         InAnotherProcess([&] {
           fs::rename(out, out.parent_path() / "OLD");
           fs::create_directory(out);
         });
       }},
      {"removed and made again",
       [](const fs::path& out) {
         fs::remove_all(out);
         fs::create_directory(out);
       }},
      {"its parent renamed, both made again",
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
    PosixFileServices files(DriveOn(d), d.str());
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
  PosixFileServices files(DriveOn(d), d.str());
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

// A rename whose target folder is found again (the one held was replaced)
// while its source was looked up in the folder held before: nothing is lost,
// and the source's folder stays open for the call.
TEST(HeldFolders, ARenameIntoAFolderReplacedMeanwhileLosesNothing) {
  TempDir d;
  fs::create_directories(d / "OUT");
  WriteFile(d / "OUT" / "a.txt", "old folder's");
  PosixFileServices files(DriveOn(d), d.str());
  ASSERT_EQ(files.ExistingSpelling("D:\\OUT\\A.TXT"), "a.txt");
  fs::rename(d / "OUT", d / "OLD");
  fs::create_directory(d / "OUT");
  files.RenameFile("D:\\OUT\\a.txt", "D:\\OUT\\b.txt");
  EXPECT_EQ(ReadFile(d / "OUT" / "b.txt"), "old folder's");
  EXPECT_FALSE(fs::exists(d / "OLD" / "b.txt"));
}

// What the services learnt of a folder holds for one pass: another
// program's new name is seen from the next pass on, its removal at once.
TEST(HeldFolders, AnotherProgramsChangesAreSeenByTheNextPass) {
  TempDir d;
  fs::create_directories(d / "OUT");
  WriteFile(d / "OUT" / "one", "1");
  PosixFileServices files(DriveOn(d), d.str());
  files.StartPass();
  ASSERT_EQ(files.ExistingSpelling("D:\\OUT\\ONE"), "one");  // lists the folder
  WriteFile(d / "OUT" / "two", "2");
  fs::remove(d / "OUT" / "one");
  EXPECT_EQ(files.ExistingSpelling("D:\\OUT\\ONE"), std::nullopt);
  EXPECT_EQ(files.ExistingSpelling("D:\\OUT\\two"), std::nullopt);
  // A new file still never takes the place of one that came meanwhile.
  EXPECT_EQ(qvtest::DosErrorOf(
                [&] { files.CreatePending("D:\\OUT\\two")->Commit(ReplaceRule::Nothing); }),
            err::kFileExists);
  EXPECT_EQ(files.ExistingSpelling("D:\\OUT\\TWO"), "two") << "the refusal tells of it";
  EXPECT_EQ(ReadFile(d / "OUT" / "two"), "2");
  files.StartPass();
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
