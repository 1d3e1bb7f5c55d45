/*
 * Serves a diskette drive from a host file or block device, opened lazily. Medium() builds a
 * Device for the current path and keeps it until Release() syncs and drops it; Advance() does that
 * and then moves the path on, so the next Medium() opens the next image. Inside Device, a negative
 * descriptor means that the image does not exist yet and reads come from a buffer in memory. The
 * first write swaps that buffer for a real file, and from then on everything goes through the
 * descriptor.
 */
#include "platform/hostfs/image_slot.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/fatfs/fat_layout.h"
#include "platform/fatfs/image_series.h"
#include "platform/fs/dos_error.h"
#include "platform/hostfs/host_errors.h"

namespace qv {
namespace {

constexpr const char* kInUse = "the image is in use by another program";

bool EndsWithImageExtension(const std::string& path) {
  // Four characters are enough: "A.IMG" gives the tail ".IMG", lowered to ".img". Only ASCII
  // letters are folded, whatever the locale.
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".img" || tail == ".ima";
}

// A new volume's serial number, from the moment it is made.
uint32_t FreshSerial() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // The product wraps modulo 2^32. The multiplier is odd, so two different nanosecond counts
  // within one second give different serials.
  return static_cast<uint32_t>(now.tv_sec) ^ (static_cast<uint32_t>(now.tv_nsec) * 2654435761u);
}

[[noreturn]] void RaiseErrno(int hostErrno) {
  if (hostErrno == ENOMEDIUM || hostErrno == ENXIO) throw DosError(err::kDiskNotReady);
  RaiseHostError(hostErrno);
}

}  // namespace

bool IsDisketteMapping(const std::string& hostPath) {
  struct stat info {};
  // Only a path that is missing may count by its extension; other stat failures, such as a refused
  // folder, give false.
  if (stat(hostPath.c_str(), &info) != 0)
    return errno == ENOENT && EndsWithImageExtension(hostPath);
  return S_ISREG(info.st_mode) || S_ISBLK(info.st_mode);
}

class ImageSlot::Device : public BlockDevice {
 public:
  explicit Device(std::string path) : path_(std::move(path)) {
    struct stat info {};
    if (stat(path_.c_str(), &info) != 0) {
      if (errno != ENOENT) RaiseErrno(errno);
      blank_ = fat::BlankImage(fat::HighDensity35(), FreshSerial());
      size_ = blank_.size();
      return;
    }
    Open();
  }
  ~Device() override {
    if (descriptor_ >= 0) close(descriptor_);
  }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  uint64_t Size() override { return size_; }

  void ReadAt(uint64_t offset, std::span<uint8_t> data) override {
    // The whole range must lie inside the medium; nothing is read in part.
    if (offset + data.size() > size_) throw DosError(err::kDiskError);
    if (descriptor_ < 0) {
      std::copy_n(blank_.begin() + static_cast<std::ptrdiff_t>(offset), data.size(), data.begin());
      return;
    }
    size_t done = 0;
    while (done < data.size()) {
      const ssize_t got = pread(descriptor_, data.data() + done, data.size() - done,
                                static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) RaiseErrno(errno);
      // The range was checked against the size taken at opening, so an early end means the file
      // has shrunk since.
      if (got == 0) throw DosError(err::kDiskError);
      done += static_cast<size_t>(got);
    }
  }

  void WriteAt(uint64_t offset, std::span<const uint8_t> data) override {
    if (offset + data.size() > size_) throw DosError(err::kDiskFull);
    // Must come before the writable_ check: a missing image becomes writable only once it is made.
    if (descriptor_ < 0) Materialize();
    if (!writable_) throw DosError(err::kPermissionDenied);
    LockForWriting();
    written_ = true;
    WriteAll(offset, data);
  }

  void Sync() override {
    if (descriptor_ >= 0 && written_ && fsync(descriptor_) != 0) RaiseErrno(errno);
  }

 private:
  void Open() {
    descriptor_ = open(path_.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    writable_ = descriptor_ >= 0;
    if (descriptor_ < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
      // A write-protected image can still be read; writable_ stays false and WriteAt refuses.
      descriptor_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    }
    if (descriptor_ < 0) RaiseErrno(errno);
    if (flock(descriptor_, LOCK_SH | LOCK_NB) != 0) throw DosError(err::kPermissionDenied, kInUse);
    struct stat info {};
    if (fstat(descriptor_, &info) != 0) RaiseErrno(errno);
    if (S_ISBLK(info.st_mode)) {
      // fstat reports no length for a block device, so its end is sought. Moving the position does
      // no harm, as pread and pwrite carry their own offsets.
      const off_t end = lseek(descriptor_, 0, SEEK_END);
      if (end < 0) RaiseErrno(errno);
      size_ = static_cast<uint64_t>(end);
    } else {
      size_ = static_cast<uint64_t>(info.st_size);
    }
  }

  // The first write to a missing image creates it, formatted.
  void Materialize() {
    // O_EXCL keeps a file that another program made in the meantime from being overwritten with a
    // blank volume.
    descriptor_ = open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (descriptor_ < 0 && errno == EEXIST) throw DosError(err::kPermissionDenied, kInUse);
    if (descriptor_ < 0) RaiseErrno(errno);
    writable_ = true;
    LockForWriting();
    written_ = true;
    WriteAll(0, blank_);
    blank_ = {};
  }

  void LockForWriting() {
    if (exclusive_) return;
    if (flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
      // Converting a flock is not atomic: the shared lock may be lost when the upgrade fails, so
      // it is asked for again.
      flock(descriptor_, LOCK_SH | LOCK_NB);
      throw DosError(err::kPermissionDenied, kInUse);
    }
    exclusive_ = true;
  }

  void WriteAll(uint64_t offset, std::span<const uint8_t> data) {
    size_t done = 0;
    while (done < data.size()) {
      const ssize_t put = pwrite(descriptor_, data.data() + done, data.size() - done,
                                 static_cast<off_t>(offset + done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) RaiseErrno(put < 0 ? errno : ENOSPC);
      done += static_cast<size_t>(put);
    }
  }

  std::string path_;
  int descriptor_ = -1;
  bool writable_ = false;
  bool exclusive_ = false;
  bool written_ = false;
  std::vector<uint8_t> blank_;  // a missing image's contents until it is made
  uint64_t size_ = 0;
};

ImageSlot::ImageSlot(std::string hostPath) : path_(std::move(hostPath)) {}

ImageSlot::~ImageSlot() = default;

BlockDevice& ImageSlot::Medium() {
  if (!device_) device_ = std::make_unique<Device>(path_);
  return *device_;
}

std::string ImageSlot::MediumName() const {
  const size_t slash = path_.rfind('/');
  return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

void ImageSlot::Release() {
  if (!device_) return;
  // Moved out first, so the slot is empty and the descriptor gets closed even when Sync throws.
  std::unique_ptr<Device> device = std::move(device_);
  device->Sync();
}

std::string ImageSlot::Advance() {
  Release();
  struct stat info {};
  // A block device has no series to follow; the empty name says that there was no advance.
  if (stat(path_.c_str(), &info) == 0 && S_ISBLK(info.st_mode)) return {};
  path_ = fat::NextImageName(path_);
  return MediumName();
}

}  // namespace qv
