/*
 * Checks how file system type numbers are sorted into two groups: those whose files may change
 * unseen, and those where a copy through a pipe is worthwhile. The table feeds fixed numbers to
 * both questions and needs no mount. The second test gets its numbers from FileSystemTypeAt
 * instead, by path and by descriptor, on a tmpfs, on things that cannot be asked and on an SSH
 * share.
 */
#include "platform/hostfs/file_system_kind.h"

#include <gtest/gtest.h>

#include "support/ssh_share.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

namespace qvtest {
namespace {

// Network, cluster and FUSE file systems change unseen; only ext and tmpfs
// are known to copy through the page cache and nothing better.
TEST(FileSystemKind, WhatEachFileSystemIsTakenFor) {
  // No row answers yes to both questions. Rows with two times false are file systems that are not
  // shared but get no pipe either, so neither answer can be derived from the other.
  const struct {
    unsigned long type;
    const char* name;
    bool unseen;
    bool pageCacheOnly;
  } cases[] = {
      {0x6969, "NFS", true, false},
      {0x517B, "SMB", true, false},
      {0xFF534D42, "CIFS", true, false},
      {0xFE534D42, "SMB2", true, false},
      {0x65735546, "FUSE", true, false},
      {0x01021997, "9P", true, false},
      {0x00C36400, "Ceph", true, false},
      {0x5346414F, "AFS", true, false},
      {0x6B414653, "kAFS", true, false},
      {0x73757245, "Coda", true, false},
      {0x01161970, "GFS2", true, false},
      {0x7461636F, "OCFS2", true, false},
      {0x0BD00BD0, "Lustre", true, false},
      {0xEF53, "ext2/3/4", false, true},
      {0x01021994, "tmpfs", false, true},
      {0x9123683E, "btrfs", false, false},
      {0x58465342, "XFS", false, false},
      {0x4D44, "FAT", false, false},
      {0x2011BAB0, "exFAT", false, false},
      {0x794C7630, "overlayfs", false, false},
      {0x858458F6, "ramfs", false, false},
      {0x5346544E, "NTFS (ntfs3)", false, false},
      {qv::kUnknownFileSystem, "unknown", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qv::IsSharedFileSystem(c.type), c.unseen) << c.name;
    EXPECT_EQ(qv::IsExtOrTmpfs(c.type), c.pageCacheOnly) << c.name;
  }
}

TEST(FileSystemKind, AskedOfARealMount) {
  TempDir dir;
  TmpfsMount local(dir / "local", "size=1m");
  QV_REQUIRE_MOUNT(local);
  EXPECT_FALSE(qv::IsSharedFileSystem(qv::FileSystemTypeAt(local.path().string())));
  EXPECT_TRUE(qv::IsExtOrTmpfs(qv::FileSystemTypeAt(local.path().string())));
  // What cannot be asked is taken as unseen, and gets no pipe.
  EXPECT_TRUE(qv::IsSharedFileSystem(qv::FileSystemTypeAt((dir / "missing").string())));
  // -1 is no valid descriptor, so the question itself fails; the answer must then fall on the
  // careful side for both functions.
  EXPECT_TRUE(qv::IsSharedFileSystem(qv::FileSystemTypeAt(-1)));
  EXPECT_FALSE(qv::IsExtOrTmpfs(qv::FileSystemTypeAt(-1))) << "a file system that cannot be asked";

  // The share comes last, so the tmpfs checks have already run when it is asked for.
  SshShare share;
  QV_REQUIRE_SHARE(share);
  EXPECT_TRUE(qv::IsSharedFileSystem(qv::FileSystemTypeAt(share.Mount().string())));
}

}  // namespace
}  // namespace qvtest
