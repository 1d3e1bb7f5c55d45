#include "run/copy_pace.h"

#include <algorithm>

namespace qv {

size_t CopyPace::NextStep(int64_t done, size_t previous) const {
  if (nanos_ > 0) return PacedStep(done);
  if (previous == 0) return kCopyBlockBytes;
  const size_t wanted = std::min(previous * 2, kLargestStep);
  const int64_t end = (done + static_cast<int64_t>(wanted)) / kAlignment * kAlignment;
  return end > done ? static_cast<size_t>(end - done) : wanted;
}

size_t CopyPace::PacedStep(int64_t done) const {
  const double inTime = static_cast<double>(bytes_) * kStepNanos / static_cast<double>(nanos_);
  const auto wanted = static_cast<int64_t>(std::min(inTime, static_cast<double>(kLargestStep))) /
                      kAlignment * kAlignment;
  // Slower than one piece in the time: block by block, as the drive allows.
  if (wanted == 0) return kCopyBlockBytes;
  // At least one piece, so a boundary lies within reach.
  return static_cast<size_t>((done + wanted) / kAlignment * kAlignment - done);
}

void CopyPace::Timed(size_t bytes, int64_t nanos) {
  // A step shorter than a block (the end of a file, a small file) mostly
  // times the call, not the drive; a clock that did not move times nothing.
  if (bytes < kCopyBlockBytes || nanos <= 0) return;
  bytes_ += static_cast<int64_t>(bytes);
  nanos_ += nanos;
  while (nanos_ > kWindowNanos) {
    bytes_ /= 2;
    nanos_ /= 2;
  }
}

}  // namespace qv
