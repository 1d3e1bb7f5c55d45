// The share fixture itself: two clients of one served folder, and a server
// that can be killed under them.

#include "support/ssh_share.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

TEST(SshShare, BothMountsServeOneFolder) {
  SshShare share;
  QV_REQUIRE_SHARE(share);
  WriteFile(share.Mount() / "one.txt", "from the first client");
  EXPECT_EQ(ReadFile(share.Served() / "one.txt"), "from the first client");
  EXPECT_EQ(ReadFile(share.Mount2() / "one.txt"), "from the first client");
  // Two mounts of one share give one file two identities.
  struct stat a {};
  struct stat b {};
  ASSERT_EQ(stat((share.Mount() / "one.txt").c_str(), &a), 0);
  ASSERT_EQ(stat((share.Mount2() / "one.txt").c_str(), &b), 0);
  EXPECT_NE(a.st_dev, b.st_dev);
}

TEST(SshShare, AKilledServerTakesTheMountsAlong) {
  SshShare share;
  QV_REQUIRE_SHARE(share);
  WriteFile(share.Mount() / "one.txt", "data");
  share.KillServer();
  EXPECT_FALSE(fs::exists(share.Mount() / "one.txt"));
  EXPECT_FALSE(fs::exists(share.Mount2() / "one.txt"));
}

TEST(SshShare, AKilledClientLeavesADeadMount) {
  SshShare share;
  QV_REQUIRE_SHARE(share);
  share.KillFirstClient();
  struct stat info {};
  EXPECT_NE(stat(share.Mount().c_str(), &info), 0);
  EXPECT_EQ(errno, ENOTCONN);
  EXPECT_TRUE(fs::is_directory(share.Mount2()));
}

}  // namespace
}  // namespace qvtest
