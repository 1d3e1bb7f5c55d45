#pragma once
// How much data one step of a file copy moves. After every step the progress
// is shown and the keyboard is asked for Escape, so a step should last a
// moment the user cannot tell from none; on a fast drive that moment holds
// far more than one block, and each extra step is a system call of its own.
//
// The pace is learned from the steps this pass has made, timed on the run's
// clock: a step then lasts about 15 ms, in whole 64 KiB pieces, never less
// than one block and never more than 8 MiB. Until a step has been timed
// (the first file, or a clock that does not move) the first step of a file
// is one block and later steps double, so a slow drive (a diskette, a
// share) shows progress and answers Escape block by block from the start.

#include <cstddef>
#include <cstdint>

namespace qv {

inline constexpr size_t kCopyBlockBytes = 32256;  // 63 sectors of 512 bytes

class CopyPace {
 public:
  static constexpr int64_t kStepNanos = 15'000'000;
  static constexpr size_t kLargestStep = size_t{8} << 20;
  // Steps end on these boundaries where they can: the kernel copies whole
  // pieces far faster than odd-sized ones (a third faster on ext4 here).
  static constexpr int64_t kAlignment = 64 << 10;
  // What is remembered of earlier steps: about the last second of copying,
  // so a drive that slows down (a full cache writing back) is followed.
  static constexpr int64_t kWindowNanos = 1'000'000'000;

  // The size of the next step of a file of which `done` bytes are copied;
  // `previous` is the size of the step before (0 for the file's first).
  size_t NextStep(int64_t done, size_t previous) const;
  // A step moved `bytes` in `nanos` of the run's clock.
  void Timed(size_t bytes, int64_t nanos);
  // A new pass may write to another medium: its pace is learned anew.
  void Forget() {
    bytes_ = 0;
    nanos_ = 0;
  }

 private:
  size_t PacedStep(int64_t done) const;

  int64_t bytes_ = 0;
  int64_t nanos_ = 0;
};

}  // namespace qv
