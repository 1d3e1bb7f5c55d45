#include "run/free_space_estimate.h"

#include <algorithm>

namespace qv {

uint64_t FreeSpaceEstimate::Charge(int64_t length) {
  constexpr uint64_t kUnit = 64 << 10;
  const uint64_t bytes = static_cast<uint64_t>(std::max<int64_t>(length, 0));
  // A sixty-fourth more for the blocks that map the data: far beyond what
  // indirect blocks or extent trees take.
  const uint64_t mapped = bytes + bytes / 64;
  return (mapped / kUnit + 1) * kUnit + kUnit;
}

uint64_t FreeSpaceEstimate::For(FileServices& files, const std::string& directory, int64_t length,
                                int64_t now) {
  const bool fresh = known_ && now - askedAt_ < kTrustNanos && directory == directory_;
  if (fresh && free_ >= Charge(length)) return free_;
  free_ = files.FreeBytes(directory);
  askedAt_ = now;
  if (directory != directory_) directory_ = directory;
  known_ = true;
  return free_;
}

void FreeSpaceEstimate::Wrote(int64_t length) {
  free_ -= std::min(free_, Charge(length));
}

}  // namespace qv
