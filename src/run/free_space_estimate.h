#pragma once
// The free space of the target folder, tested before every file. Asking the
// drive each time costs a system call per file on a disk (the kernel adds up
// its counters for the answer) and a round trip on a network share, so the
// drive's answer is kept and what this pass writes is taken off it. The
// drive is asked again whenever the estimate does not leave room for the
// next file with a margin, and once the answer is some time old (another
// program may write there too), so every file that is refused for want of
// space, or let through near the limit, is judged by the drive's own answer.

#include <cstdint>
#include <string>

#include "platform/fs/file_services.h"

namespace qv {

class FreeSpaceEstimate {
 public:
  // How long an answer of the drive stands in for asking it.
  static constexpr int64_t kTrustNanos = 250'000'000;

  // Free bytes for a file of `length` in the folder `directory` at the time
  // `now` (nanoseconds): the estimate where it leaves room for the file and
  // more, else the drive's answer.
  uint64_t For(FileServices& files, const std::string& directory, int64_t length, int64_t now);
  // A file of `length` bytes was written to the folder last asked about.
  void Wrote(int64_t length);
  // The next question goes to the drive: anything may have changed there.
  void Forget() { known_ = false; }

  // At most what a file of `length` takes on a drive: its data in whole
  // allocation units of up to 64 KiB, the blocks that map them, and its entry
  // in the folder.
  static uint64_t Charge(int64_t length);

 private:
  std::string directory_;
  uint64_t free_ = 0;
  int64_t askedAt_ = 0;
  bool known_ = false;
};

}  // namespace qv
