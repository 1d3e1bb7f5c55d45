#include "platform/hostfs/room_after_delete.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace qv {
namespace {

// What a file of `length` bytes takes in blocks of `block` bytes: its data
// rounded up, one map block for every 1/8 of a block's worth of four-byte
// pointers (ext2's indirect blocks need a quarter of that), a few for the
// map's upper levels, and a margin of 1/64 of the length and 64 KiB for what
// other file systems keep beside the data.
uint64_t SpaceFor(uint64_t length, uint64_t block) {
  const uint64_t blocks = (length + block - 1) / block;
  const uint64_t pointersPerBlock = block / 4 > 1 ? block / 4 : 1;
  const uint64_t mapBlocks = 4 * (blocks / pointersPerBlock + 1) + 4;
  return (blocks + mapBlocks) * block + length / 64 + (uint64_t{64} << 10);
}

}  // namespace

bool FitsAfterDeletingAt(const std::string& oldPath, int64_t length) {
  struct stat old {};
  struct statvfs volume {};
  if (length < 0 || stat(oldPath.c_str(), &old) != 0 || !S_ISREG(old.st_mode) ||
      statvfs(oldPath.c_str(), &volume) != 0) {
    return false;
  }
  // A file with other names frees nothing when this one goes.
  const uint64_t freed = old.st_nlink == 1 ? static_cast<uint64_t>(old.st_blocks) * 512 : 0;
  const uint64_t block = volume.f_frsize > 0 ? volume.f_frsize : 4096;
  const uint64_t available = static_cast<uint64_t>(volume.f_bavail) * block;
  return SpaceFor(static_cast<uint64_t>(length), block) <= available + freed;
}

}  // namespace qv
