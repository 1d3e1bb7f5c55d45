#include "platform/hostfs/splice_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/fs/dos_error.h"
#include "platform/hostfs/host_errors.h"

namespace qv {
namespace {

// What splice answers for a file it cannot read or write this way.
bool SpliceUnsupported(int hostErrno) {
  return hostErrno == EINVAL || hostErrno == ENOSYS || hostErrno == EOPNOTSUPP;
}

}  // namespace

SplicePipe::~SplicePipe() {
  Close();
}

bool SplicePipe::Open() {
  if (refused_) return false;
  int ends[2] = {-1, -1};
  // Out of descriptors now is not for good: the next file asks again.
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  // A pipe of the default 64 KiB would save nothing over copy_file_range.
  if (fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(kBytes)) < static_cast<int>(kBytes)) {
    close(ends[0]);
    close(ends[1]);
    refused_ = true;
    return false;
  }
  readEnd_ = ends[0];
  writeEnd_ = ends[1];
  return true;
}

void SplicePipe::Close() {
  if (readEnd_ >= 0) close(readEnd_);
  if (writeEnd_ >= 0) close(writeEnd_);
  readEnd_ = writeEnd_ = -1;
}

void SplicePipe::PutOut(int to, size_t bytes) {
  while (bytes > 0) {
    const ssize_t put = splice(readEnd_, nullptr, to, nullptr, bytes, 0);
    if (put > 0) {
      bytes -= static_cast<size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    const int failure = put < 0 ? errno : 0;
    Close();
    // Nothing written and no reason given: the disk is full.
    if (failure == 0) throw DosError(err::kDiskFull);
    RaiseHostError(failure);
  }
}

std::optional<size_t> SplicePipe::Move(int from, int to, size_t count) {
  if (readEnd_ < 0 && !Open()) return std::nullopt;
  size_t done = 0;
  while (done < count) {
    const size_t wanted = std::min(count - done, kBytes);
    const ssize_t got = splice(from, nullptr, writeEnd_, nullptr, wanted, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (done == 0 && SpliceUnsupported(errno)) {
        refused_ = true;
        Close();
        return std::nullopt;
      }
      RaiseHostError(errno);
    }
    if (got == 0) break;
    PutOut(to, static_cast<size_t>(got));
    done += static_cast<size_t>(got);
  }
  return done;
}

}  // namespace qv
