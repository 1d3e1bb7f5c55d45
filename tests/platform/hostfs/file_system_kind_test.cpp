#include "platform/hostfs/file_system_kind.h"

#include <gtest/gtest.h>

#include "support/ssh_share.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

namespace qvtest {
namespace {

TEST(FileSystemKind, NetworkClusterAndFuseFileSystemsChangeUnseen) {
  const struct {
    unsigned long type;
    const char* name;
    bool unseen;
  } cases[] = {
      {0x6969, "NFS", true},        {0x517B, "SMB", true},
      {0xFF534D42, "CIFS", true},   {0xFE534D42, "SMB2", true},
      {0x65735546, "FUSE", true},   {0x01021997, "9P", true},
      {0x00C36400, "Ceph", true},   {0x5346414F, "AFS", true},
      {0x6B414653, "kAFS", true},   {0x73757245, "Coda", true},
      {0x01161970, "GFS2", true},   {0x7461636F, "OCFS2", true},
      {0x0BD00BD0, "Lustre", true}, {0xEF53, "ext2/3/4", false},
      {0x01021994, "tmpfs", false}, {0x9123683E, "btrfs", false},
      {0x58465342, "XFS", false},   {0x4D44, "FAT", false},
      {0x2011BAB0, "exFAT", false}, {0x794C7630, "overlayfs", false},
      {0x858458F6, "ramfs", false}, {0x5346544E, "NTFS (ntfs3)", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qv::ChangesUnseenByInotify(c.type), c.unseen) << c.name;
  }
}

TEST(FileSystemKind, AskedOfARealMount) {
  TempDir dir;
  TmpfsMount local(dir / "local", "size=1m");
  QV_REQUIRE_MOUNT(local);
  EXPECT_FALSE(qv::ChangesUnseenByInotify(qv::FileSystemTypeAt(local.path().string())));
  // What cannot be asked is taken as unseen.
  EXPECT_TRUE(qv::ChangesUnseenByInotify(qv::FileSystemTypeAt((dir / "missing").string())));
  EXPECT_TRUE(qv::ChangesUnseenByInotify(qv::FileSystemTypeAt(-1)));

  SshShare share;
  QV_REQUIRE_SHARE(share);
  EXPECT_TRUE(qv::ChangesUnseenByInotify(qv::FileSystemTypeAt(share.Mount().string())));
}

}  // namespace
}  // namespace qvtest
