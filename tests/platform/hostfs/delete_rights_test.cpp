/*
 * Asks DeleteRefusalIn whether a name in a folder could be deleted, and compares the DOS error
 * number it gives, 0 standing for no refusal. The first test uses the rights the test runs with,
 * on an ordinary folder and on a read-only mount. The second needs root: it sets up a sticky and a
 * closed folder, then asks as two users through RefusalAs, which forks and brings the answer back
 * as the child's exit status.
 */
#include "platform/hostfs/delete_rights.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/fs/dos_error.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using qvtest::TempDir;
using qvtest::TmpfsMount;
using qvtest::WriteFile;

constexpr uid_t kOtherUser = 65534;  // nobody

// The answer for `folder`/`name` as the user `user` would get it: a child
// takes on that user's identity, so the test's own rights stay as they are.
int RefusalAs(uid_t user, const fs::path& folder, const std::string& name) {
  if (user == geteuid()) return DeleteRefusalIn(folder.string(), name);
  const pid_t child = fork();
  if (child == 0) {
    // The group goes first: once the user ID is given up, the process may no longer change its
    // group. 255 reports that the switch failed.
    if (setresgid(user, user, user) != 0 || setresuid(user, user, user) != 0) _exit(255);
    // An exit status keeps 8 bits, enough for these error numbers. _exit leaves without running
    // the parent's exit handlers a second time.
    _exit(DeleteRefusalIn(folder.string(), name));
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DeleteRights, AFolderThatCannotBeChangedRefusesTheDelete) {
  TempDir dir;
  WriteFile(dir / "mine", "x");
  EXPECT_EQ(DeleteRefusalIn(dir.str(), "mine"), 0);
  // A name or a folder that does not exist is no refusal.
  EXPECT_EQ(DeleteRefusalIn(dir.str(), "not there"), 0);
  EXPECT_EQ(DeleteRefusalIn((dir / "no folder").string(), "f"), 0);

  TmpfsMount mount(dir / "ro", "size=1m");
  QV_REQUIRE_MOUNT(mount);
  WriteFile(mount.path() / "f", "x");
  mount.RemountReadOnly();
  // Even the super-user cannot delete from a read-only mount.
  EXPECT_EQ(DeleteRefusalIn(mount.path().string(), "f"), err::kPermissionDenied);
}

TEST(DeleteRights, AnotherUsersFileInAStickyFolderIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  TempDir dir;
  const fs::path shared = dir / "shared";
  fs::create_directory(shared);
  // The other user must be able to pass through the temporary folder, or the rows below would be
  // refused for the wrong reason.
  chmod(dir.str().c_str(), 0755);
  // Set by chmod because the mode given at creation is cut by the umask. In a sticky folder that
  // all may write to, a file can be removed by its owner, the folder's owner or root.
  chmod(shared.c_str(), 01777);
  WriteFile(shared / "roots", "x");
  WriteFile(shared / "theirs", "x");
  ASSERT_EQ(chown((shared / "theirs").c_str(), kOtherUser, kOtherUser), 0);
  const fs::path closed = dir / "closed";
  fs::create_directory(closed);
  chmod(closed.c_str(), 0755);
  WriteFile(closed / "f", "x");

  const struct {
    uid_t user;
    fs::path folder;
    const char* name;
    int refusal;
  } cases[] = {
      {kOtherUser, shared, "theirs", 0},
      {kOtherUser, shared, "roots", err::kPermissionDenied},
      {kOtherUser, closed, "f", err::kPermissionDenied},
      {0, shared, "theirs", 0},
      {0, closed, "f", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " as " + std::to_string(c.user));
    EXPECT_EQ(RefusalAs(c.user, c.folder, c.name), c.refusal);
  }
}

}  // namespace
}  // namespace qv
