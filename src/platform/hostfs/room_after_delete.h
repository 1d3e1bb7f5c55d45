#pragma once
// Whether a new file fits on a host file system once an old one is deleted.
// The file system's free count is exact, but what a file takes beyond its
// data (the block map of ext2, an extent tree, a journal's share) is not
// told: it is estimated generously, so that the old file goes first only
// where the new one certainly fits.

#include <cstdint>
#include <string>

namespace qv {

// True when `length` bytes fit in the file system holding the existing file
// `oldPath` once it is deleted. False when either cannot be looked at.
bool FitsAfterDeletingAt(const std::string& oldPath, int64_t length);

}  // namespace qv
