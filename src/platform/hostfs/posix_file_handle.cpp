#include "platform/hostfs/posix_file_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>

#include "platform/fs/dos_error.h"
#include "platform/hostfs/host_errors.h"

namespace qv {
namespace {

// copy_file_range refuses these pairs of files (another file system, a file
// system without it, an old kernel); read and write still work.
bool KernelCopyUnsupported(int hostErrno) {
  return hostErrno == EXDEV || hostErrno == EINVAL || hostErrno == ENOSYS ||
         hostErrno == EOPNOTSUPP;
}

struct stat StatOf(int descriptor) {
  struct stat info {};
  if (fstat(descriptor, &info) != 0) RaiseHostError(errno);
  return info;
}

int64_t PositionOf(int descriptor) {
  const off_t position = lseek(descriptor, 0, SEEK_CUR);
  if (position < 0) RaiseHostError(errno);
  return position;
}

}  // namespace

FileState FileStateOf(const struct stat& info) {
  return FileState{
      FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)},
      info.st_size, FileTime{info.st_mtim.tv_sec, info.st_mtim.tv_nsec},
      FileTime{info.st_ctim.tv_sec, info.st_ctim.tv_nsec}};
}

PosixFileHandle::PosixFileHandle(int descriptor, bool writable)
    : descriptor_(descriptor), writable_(writable) {}

PosixFileHandle::PosixFileHandle(int descriptor, const struct stat& opened)
    : descriptor_(descriptor),
      writable_(false),
      openedTime_(FileTime{opened.st_mtim.tv_sec, opened.st_mtim.tv_nsec}),
      openedMode_(static_cast<mode_t>(opened.st_mode & 0777)),
      openedLength_(opened.st_size),
      openedState_(FileStateOf(opened)) {}

PosixFileHandle::PosixFileHandle(int descriptor, const Made& made)
    : descriptor_(descriptor),
      writable_(true),
      madeIdentity_(FileIdentity{static_cast<uint64_t>(made.info.st_dev),
                                 static_cast<uint64_t>(made.info.st_ino)}),
      knownMode_(static_cast<mode_t>(made.info.st_mode & 07777)) {}

void PosixFileHandle::FreeBuffer::operator()(uint8_t* buffer) const {
  std::free(buffer);
}

PosixFileHandle::~PosixFileHandle() {
  if (descriptor_ >= 0) close(descriptor_);
}

int PosixFileHandle::OpenDescriptor() const {
  if (descriptor_ < 0) throw DosError(err::kPathFileAccess);
  return descriptor_;
}

size_t PosixFileHandle::Read(std::span<uint8_t> data) {
  const int descriptor = OpenDescriptor();
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t got = read(descriptor, data.data() + done, data.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) RaiseHostError(errno);
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

void PosixFileHandle::Write(std::span<const uint8_t> data) {
  const int descriptor = OpenDescriptor();
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t put = write(descriptor, data.data() + done, data.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) RaiseHostError(errno);
    // Nothing written and no reason given: the disk is full.
    if (put == 0) throw DosError(err::kDiskFull);
    done += static_cast<size_t>(put);
  }
}

std::optional<size_t> PosixFileHandle::KernelCopy(int from, size_t count) {
  while (true) {
    const ssize_t moved = copy_file_range(from, nullptr, descriptor_, nullptr, count, 0);
    if (moved > 0) return static_cast<size_t>(moved);
    if (moved == 0) {
      // Some file systems answer 0 for files they cannot copy this way
      // (generated files); only a source at its end has truly nothing left.
      if (PositionOf(from) >= StatOf(from).st_size) return 0;
      return std::nullopt;
    }
    if (errno == EINTR) continue;
    if (KernelCopyUnsupported(errno)) return std::nullopt;
    RaiseHostError(errno);
  }
}

// Through user space the data goes in pieces that stay in the processor's
// cache, as cp does; a buffer of megabytes costs more in memory traffic than
// the calls it saves (a fifth more time onto a network share).
size_t PosixFileHandle::BufferedCopy(FileHandle& source, size_t count) {
  constexpr size_t kPieceBytes = 128 << 10;
  constexpr size_t kPageBytes = 4096;
  const size_t piece = std::min(count, kPieceBytes);
  if (bufferBytes_ < piece) {
    const size_t bytes = (piece + kPageBytes - 1) / kPageBytes * kPageBytes;
    buffer_.reset(static_cast<uint8_t*>(std::aligned_alloc(kPageBytes, bytes)));
    if (!buffer_) throw std::bad_alloc();
    bufferBytes_ = bytes;
  }
  size_t done = 0;
  while (done < count) {
    const size_t wanted = std::min(piece, count - done);
    const size_t got = source.Read(std::span<uint8_t>(buffer_.get(), wanted));
    Write(std::span<const uint8_t>(buffer_.get(), got));
    done += got;
    if (got < wanted) break;
  }
  return done;
}

// Below this, copy_file_range's own pipe takes the data in a round or two,
// and its one call costs less than the pipe's two (a 4 KiB file took 1.07 of
// the time through the pipe; one of 128 KiB the same either way).
constexpr size_t kPipedFromBytes = 128 << 10;

bool PosixFileHandle::ThroughPipe(const FileHandle& source, size_t count) const {
  if (!pipe_ || count < kPipedFromBytes) return false;
  const auto* from = dynamic_cast<const PosixFileHandle*>(&source);
  return from != nullptr && from->pipe_ == pipe_;
}

size_t PosixFileHandle::CopyFrom(FileHandle& source, size_t count) {
  OpenDescriptor();
  if (count == 0) return 0;
  const int from = source.Native();
  if (from >= 0 && ThroughPipe(source, count)) {
    if (const auto moved = pipe_->Move(from, descriptor_, count)) return *moved;
    pipe_.reset();
  }
  if (kernelCopyWorks_ && from >= 0) {
    if (const auto moved = KernelCopy(from, count)) return *moved;
    kernelCopyWorks_ = false;
  }
  return BufferedCopy(source, count);
}

void PosixFileHandle::Seek(int64_t offset) {
  if (lseek(OpenDescriptor(), static_cast<off_t>(offset), SEEK_SET) < 0) RaiseHostError(errno);
}

// A file opened for reading is copied as it was when opened: up to that
// length, with that time and those permissions.
int64_t PosixFileHandle::Length() {
  if (openedLength_ >= 0) {
    OpenDescriptor();
    return openedLength_;
  }
  return StatOf(OpenDescriptor()).st_size;
}

bool PosixFileHandle::AtEnd() {
  return PositionOf(OpenDescriptor()) >= Length();
}

FileTime PosixFileHandle::GetTime() {
  if (openedTime_) {
    OpenDescriptor();
    return *openedTime_;
  }
  const struct stat info = StatOf(OpenDescriptor());
  return FileTime{info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

void PosixFileHandle::SetTime(const FileTime& time) {
  // The access time stays as it is; only the modification time is carried.
  const struct timespec times[2] = {{0, UTIME_OMIT},
                                    {static_cast<time_t>(time.seconds), time.nanoseconds}};
  if (futimens(OpenDescriptor(), times) != 0) RaiseHostError(errno);
}

mode_t PosixFileHandle::PermissionBits() {
  if (openedTime_) {
    OpenDescriptor();
    return openedMode_;
  }
  return static_cast<mode_t>(StatOf(OpenDescriptor()).st_mode & 0777);
}

// Set-user-ID and set-group-ID never go over: a copy would run with the
// rights of whoever made it.
void PosixFileHandle::SetPermissionBits(mode_t bits) {
  const mode_t wanted = bits & 0777;
  const int descriptor = OpenDescriptor();
  if (knownMode_ == wanted) return;
  if (fchmod(descriptor, wanted) != 0) RaiseHostError(errno);
  knownMode_ = wanted;
}

void PosixFileHandle::Sync() {
  if (fsync(OpenDescriptor()) != 0) RaiseHostError(errno);
}

void PosixFileHandle::Close() {
  if (descriptor_ < 0) return;
  const int result = close(descriptor_);
  descriptor_ = -1;
  // Linux frees the descriptor even when close is interrupted. Network file
  // systems report a failed write-back (no space, quota) only here.
  if (result != 0 && errno != EINTR && writable_) RaiseHostError(errno);
}

std::optional<FileIdentity> PosixFileHandle::Identity() {
  if (madeIdentity_ && descriptor_ >= 0) return madeIdentity_;
  struct stat info {};
  if (descriptor_ < 0 || fstat(descriptor_, &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

std::optional<FileState> PosixFileHandle::State() {
  if (openedState_) return openedState_;
  struct stat info {};
  if (descriptor_ < 0 || fstat(descriptor_, &info) != 0) return std::nullopt;
  return FileStateOf(info);
}

}  // namespace qv
