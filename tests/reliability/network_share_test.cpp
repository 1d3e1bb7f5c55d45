// Drives on a real network share (sshfs served by a private sshd), with a
// second mount of the same share acting as another client that changes
// files behind the program's back.

#include <gtest/gtest.h>

#include "support/qv_run.h"
#include "support/ssh_share.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// A drive on a mount whose client or server is gone has no disk in it.
TEST(NetworkShare, ADeadMountIsADriveNotReady) {
  for (const bool serverKilled : {false, true}) {
    SCOPED_TRACE(serverKilled ? "server killed" : "client killed");
    SshShare share;
    QV_REQUIRE_SHARE(share);
    fs::create_directories(share.Mount() / "sub");
    if (serverKilled) {
      share.KillServer();
    } else {
      share.KillFirstClient();
    }
    QvRun qv;
    WriteFile(qv.Drive('C') / "a.txt", "data");
    qv.MapDrive('A', share.Mount());
    qv.keys.Type("y");
    EXPECT_EQ(qv.Run({"a.txt", "a:\\new", "/y"}), 71) << qv.Text();
    EXPECT_EQ(qv.FindRow("Create directory"), 0) << qv.Text();
    EXPECT_NE(qv.FindRow("Disk not ready 71"), 0) << qv.Text();
  }
}

}  // namespace
}  // namespace qvtest
