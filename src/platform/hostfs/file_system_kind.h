#pragma once
// Which file systems change behind this machine's back. On network and
// cluster file systems and on FUSE, another client, the server or the daemon
// changes entries without inotify hearing of it, and the client may answer
// from caches of its own for seconds. What the program learnt of such a
// folder holds only for the call that learnt it.

#include <cstdint>
#include <string>

namespace qv {

// The statfs f_type of the file system holding an open descriptor or an
// existing path; kUnknownFileSystem when it cannot be asked.
inline constexpr unsigned long kUnknownFileSystem = 0;
unsigned long FileSystemTypeAt(int descriptor);
unsigned long FileSystemTypeAt(const std::string& path);

// By the statfs f_type of the file system; true for kUnknownFileSystem, the
// careful answer.
bool ChangesUnseenByInotify(unsigned long fileSystemType);

// Whether a new file is best written past the page cache (O_DIRECT). On FUSE
// every write goes to the daemon within the call either way, so the cached
// copy saves nothing while the file is written; it costs a copy per page,
// and where the file gets its name by a link (a hidden temporary name let
// go after it) the cache of the temporary name is dropped whole at that
// point: about 0.2 ms per MiB.
bool NewFilesSkipTheCache(unsigned long fileSystemType);

// Whether the file system can do no better with a copy than move the pages
// through the page cache: no clone (btrfs, XFS) and no copy on a server
// (NFS, SMB). Only ext2/3/4 and tmpfs, the ones known to be so; every other
// keeps copy_file_range, which may clone or copy on the server.
bool CopiesThroughThePageCacheOnly(unsigned long fileSystemType);

// The step in which the file system keeps modification times, in
// nanoseconds: two seconds on FAT, whole seconds through FUSE (sftp carries
// no fractions), 10 ms on exFAT; 1 for the rest.
int64_t TimeStepOf(unsigned long fileSystemType);

}  // namespace qv
