// A new target file: invisible under its name until it is complete, then
// given the name in one step, under the rule for what stands there.

#include "platform/hostfs/posix_pending_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/fs/dos_error.h"
#include "support/dos_error_of.h"
#include "support/ssh_share.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using qvtest::EntriesOf;
using qvtest::ReadFile;
using qvtest::TempDir;
using qvtest::WriteFile;
using Kind = PosixPendingFile::Kind;

void Put(PendingFile& file, const std::string& text) {
  file.Handle().Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

class PendingFileTest : public ::testing::TestWithParam<Kind> {
 protected:
  std::unique_ptr<PosixPendingFile> Start(const std::string& name, const std::string& text) {
    auto file = std::make_unique<PosixPendingFile>(OpenFolder(d.str()), name,
                                                   PosixPendingFile::Told(), GetParam());
    Put(*file, text);
    return file;
  }
  TempDir d;
};

TEST_P(PendingFileTest, HasNoVisibleNameUntilCommittedAndLeavesNothingWhenDiscarded) {
  {
    auto file = Start("new.txt", "complete");
    // At most a hidden temporary: nothing a listing shows, nothing under the name.
    for (const std::string& name : EntriesOf(d.path())) EXPECT_EQ(name[0], '.') << name;
    EXPECT_FALSE(fs::exists(d / "new.txt"));
    file->Commit(ReplaceRule::Nothing);
    EXPECT_EQ(ReadFile(d / "new.txt"), "complete");
    EXPECT_EQ(EntriesOf(d.path()), std::vector<std::string>{"new.txt"});
  }
  EXPECT_EQ(ReadFile(d / "new.txt"), "complete") << "a committed file stays";
  {
    auto file = Start("gone.txt", "partial");
    file->Discard();
  }
  { auto dropped = Start("dropped.txt", "partial"); }
  EXPECT_EQ(EntriesOf(d.path()), std::vector<std::string>{"new.txt"});
}

TEST_P(PendingFileTest, TheRuleDecidesWhatMayStandAtTheName) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> make;
    ReplaceRule rule;
    int error;  // 0: replaced
  } cases[] = {
      {"file, Nothing", [](const fs::path& p) { WriteFile(p, "old"); }, ReplaceRule::Nothing, 58},
      {"directory, Nothing", [](const fs::path& p) { fs::create_directory(p); },
       ReplaceRule::Nothing, 58},
      {"writable file, WritableFile", [](const fs::path& p) { WriteFile(p, "old"); },
       ReplaceRule::WritableFile, 0},
      {"read-only file, WritableFile",
       [](const fs::path& p) {
         WriteFile(p, "old");
         chmod(p.c_str(), 0444);
       },
       ReplaceRule::WritableFile, 70},
      {"link leading nowhere, WritableFile",
       [](const fs::path& p) { fs::create_symlink(p.parent_path() / "elsewhere" / "x", p); },
       ReplaceRule::WritableFile, 58},
      {"read-only file, AnyFile",
       [](const fs::path& p) {
         WriteFile(p, "old");
         chmod(p.c_str(), 0444);
       },
       ReplaceRule::AnyFile, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directory(dir / "elsewhere");
    const fs::path target = dir / "t.dat";
    c.make(target);
    PosixPendingFile file(OpenFolder(dir.str()), "t.dat", PosixPendingFile::Told(), GetParam());
    Put(file, "new");
    EXPECT_EQ(qvtest::DosErrorOf([&] { file.Commit(c.rule); }), c.error);
    if (c.error == 0) {
      EXPECT_EQ(ReadFile(target), "new");
      continue;
    }
    // Refused: the entry is as it was, nothing written through a link, and
    // the file is still pending: once the entry is gone it takes the name.
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    if (fs::is_regular_file(fs::symlink_status(target))) {
      EXPECT_EQ(ReadFile(target), "old");
    }
    fs::remove(target);
    EXPECT_EQ(qvtest::DosErrorOf([&] { file.Commit(c.rule); }), 0);
    EXPECT_EQ(ReadFile(target), "new");
  }
}

TEST_P(PendingFileTest, AReplacedFileStaysWholeUntilTheNewOneTakesItsPlace) {
  WriteFile(d / "t.dat", "old contents");
  const int reader = open((d / "t.dat").c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  auto file = Start("t.dat", "new contents");
  EXPECT_EQ(ReadFile(d / "t.dat"), "old contents");
  file->Commit(ReplaceRule::AnyFile);
  EXPECT_EQ(ReadFile(d / "t.dat"), "new contents");
  // One rename: the old file was never emptied, only unlinked.
  char old[32] = {};
  EXPECT_EQ(pread(reader, old, sizeof old, 0), 12);
  EXPECT_EQ(std::string(old), "old contents");
  close(reader);
  EXPECT_EQ(EntriesOf(d.path()), std::vector<std::string>{"t.dat"}) << "no temporary left";
}

TEST(PendingFileFolder, AMissingFolderIs76) {
  TempDir d;
  WriteFile(d / "file", "");
  EXPECT_EQ(qvtest::DosErrorOf([&] { OpenFolder((d / "none").string()); }), 76);
  EXPECT_EQ(qvtest::DosErrorOf([&] { OpenFolder((d / "file").string()); }), 76);
}

// A share that refuses an exclusive rename (sshfs does) is told so once;
// later commits there go straight to the exclusive link. That never lets a
// commit, or a rename under the same rule, replace what another client made
// meanwhile under a name this one had just found free.
TEST(PendingFileOnShare, ALearntRefusalStillNeverReplacesAnotherClientsFile) {
  qvtest::SshShare share;
  QV_REQUIRE_SHARE(share);
  const auto held = std::make_shared<const FolderDescriptor>(
      open(share.Mount().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), share.Mount().string());
  const int folder = held->Get();
  ASSERT_GE(folder, 0);
  RefusedCalls refused;
  {
    PosixPendingFile first(held, "first.dat", nullptr, Kind::PreferUnnamed, &refused);
    Put(first, "first");
    first.Commit(ReplaceRule::Nothing);
  }
  EXPECT_EQ(ReadFile(share.Served() / "first.dat"), "first");
  EXPECT_TRUE(refused.exclusiveRename);
  for (int i = 0; i < 5; ++i) {
    const std::string name = "k" + std::to_string(i) + ".dat";
    SCOPED_TRACE(name);
    PosixPendingFile file(held, name, nullptr, Kind::PreferUnnamed, &refused);
    Put(file, "ours");
    struct stat info {};
    EXPECT_NE(fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW), 0) << "found free";
    WriteFile(share.Mount2() / name, "theirs");
    EXPECT_EQ(qvtest::DosErrorOf([&] { file.Commit(ReplaceRule::Nothing); }), 58);
    EXPECT_EQ(ReadFile(share.Served() / name), "theirs");
    EXPECT_EQ(qvtest::DosErrorOf([&] { file.Commit(ReplaceRule::WritableFile); }), 0);
    EXPECT_EQ(ReadFile(share.Served() / name), "ours");
  }
  // A folder's rename under the same rule is refused as well.
  fs::create_directory(share.Mount() / "dir");
  fs::create_directory(share.Mount2() / "taken");
  EXPECT_EQ(RenameAt(folder, "dir", folder, "taken", ReplaceRule::Nothing, &refused), EEXIST);
  EXPECT_TRUE(fs::is_directory(share.Served() / "dir"));
  EXPECT_EQ(RenameAt(folder, "dir", folder, "moved", ReplaceRule::Nothing, &refused), 0);
  EXPECT_TRUE(fs::is_directory(share.Served() / "moved"));
}

// Where the exclusive rename works, nothing is learnt.
TEST(RenameAtTest, NothingIsLearntWhereTheExclusiveRenameWorks) {
  TempDir d;
  WriteFile(d / "a", "a");
  RefusedCalls refused;
  EXPECT_EQ(RenameAt(AT_FDCWD, (d / "a").string(), AT_FDCWD, (d / "b").string(),
                     ReplaceRule::Nothing, &refused),
            0);
  EXPECT_FALSE(refused.exclusiveRename);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, PendingFileTest,
                         ::testing::Values(Kind::PreferUnnamed, Kind::Named),
                         [](const auto& param) {
                           return std::string(param.param == Kind::Named ? "Named" : "Unnamed");
                         });

}  // namespace
}  // namespace qv
