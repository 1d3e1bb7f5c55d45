#pragma once
// What kind of file system holds a folder, by its statfs f_type.

#include <cstdint>
#include <string>

namespace qv {

// The statfs f_type of the file system holding an open descriptor or an
// existing path; kUnknownFileSystem when it cannot be asked.
inline constexpr unsigned long kUnknownFileSystem = 0;
unsigned long FileSystemTypeAt(int descriptor);
unsigned long FileSystemTypeAt(const std::string& path);

// A network, cluster or FUSE file system: another client, the server or the
// daemon changes entries behind this machine's back, and the client may
// answer from caches of its own for seconds; one syncfs does not make its
// files durable. True for kUnknownFileSystem, the careful answer.
bool IsSharedFileSystem(unsigned long fileSystemType);

// FUSE: every write goes to the daemon within the call.
bool IsUserSpaceFileSystem(unsigned long fileSystemType);

// ext2/3/4 or tmpfs: no clone (as btrfs and XFS have) and no copy on a
// server (as NFS and SMB have).
bool IsExtOrTmpfs(unsigned long fileSystemType);

// The step in which the file system keeps modification times, in
// nanoseconds: two seconds on FAT, whole seconds through FUSE (sftp carries
// no fractions), 10 ms on exFAT; 1 for the rest.
int64_t TimeStepOf(unsigned long fileSystemType);

}  // namespace qv
