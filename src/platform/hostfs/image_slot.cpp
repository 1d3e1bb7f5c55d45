#include "platform/hostfs/image_slot.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/fatfs/fat_layout.h"
#include "platform/fatfs/image_series.h"
#include "platform/fs/dos_error.h"
#include "platform/hostfs/host_errors.h"
#include "platform/process/signal_cleanup.h"

namespace qv {
namespace {

constexpr const char* kInUse = "the image is in use by another program";
constexpr const char* kChanged = "the image was changed by another program";
// The byte (far past any image's end) whose lock marks the one program that
// means to write the image; the data stays under the flock that other
// programs take too.
constexpr off_t kWriterLockByte = 0x7FFFFFFFFFFFFFF0;
// How long the writer waits for the shared locks of programs that are
// letting go (another run refused as it reaches its first write): 200 times
// 10 ms, long enough for a run slowed by a busy machine.
constexpr int kLockAttempts = 200;
constexpr long kLockPauseNanos = 10'000'000;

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

bool SameDisketteMapping(const std::string& one, const std::string& other) {
  struct stat first {};
  struct stat second {};
  const bool firstThere = stat(one.c_str(), &first) == 0;
  const bool secondThere = stat(other.c_str(), &second) == 0;
  if (firstThere || secondThere) {
    return firstThere && secondThere && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
  }
  std::error_code ignored;
  return std::filesystem::weakly_canonical(one, ignored) ==
         std::filesystem::weakly_canonical(other, ignored);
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
      descriptor_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    }
    if (descriptor_ < 0) RaiseErrno(errno);
    if (flock(descriptor_, LOCK_SH | LOCK_NB) != 0) throw DosError(err::kPermissionDenied, kInUse);
    struct stat info {};
    if (fstat(descriptor_, &info) != 0) RaiseErrno(errno);
    read_ = Stamp::Of(info);
    if (S_ISBLK(info.st_mode)) {
      const off_t end = lseek(descriptor_, 0, SEEK_END);
      if (end < 0) RaiseErrno(errno);
      size_ = static_cast<uint64_t>(end);
    } else {
      size_ = static_cast<uint64_t>(info.st_size);
    }
  }

  // The first write to a missing image creates it: written whole and locked
  // under no name (or a hidden temporary one where the file system keeps no
  // unnamed files), then linked to its name, which it never replaces. So the
  // image stands there whole and formatted, or not at all, whatever ends the
  // program or fills the folder on the way.
  void Materialize() {
    const size_t slash = path_.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path_.substr(0, slash);
    const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    const int directory = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) RaiseErrno(errno);
    std::string temporary;
    std::optional<TemporaryNameGuard> guard;
    try {
      descriptor_ = openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
      if (descriptor_ < 0 && UnnamedUnsupported(errno)) {
        temporary = "." + name + "." + std::to_string(getpid()) + ".qvnew";
        descriptor_ = openat(directory, temporary.c_str(),
                             O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (descriptor_ >= 0) guard.emplace(directory, temporary);
      }
      if (descriptor_ < 0) RaiseErrno(errno);
      writable_ = true;
      TakeWriteLocks();
      WriteAll(0, blank_);
      const int linked =
          temporary.empty() ? LinkUnnamed(directory, name) : LinkNamed(directory, temporary, name);
      // Another program made the image meanwhile.
      if (linked == EEXIST) throw DosError(err::kPermissionDenied, kInUse);
      if (linked != 0) RaiseErrno(linked);
    } catch (const DosError&) {
      if (!temporary.empty()) unlinkat(directory, temporary.c_str(), 0);
      guard.reset();
      close(directory);
      if (descriptor_ >= 0) close(descriptor_);
      descriptor_ = -1;
      writable_ = exclusive_ = false;
      throw;
    }
    if (!temporary.empty()) unlinkat(directory, temporary.c_str(), 0);
    guard.reset();
    close(directory);
    blank_ = {};
    written_ = true;
  }

  static bool UnnamedUnsupported(int hostErrno) {
    return hostErrno == EOPNOTSUPP || hostErrno == EISDIR || hostErrno == EINVAL ||
           hostErrno == ENOENT;
  }

  // 0 or the errno of the link.
  int LinkUnnamed(int directory, const std::string& name) const {
    if (linkat(descriptor_, "", directory, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    const std::string proc = "/proc/self/fd/" + std::to_string(descriptor_);
    if (linkat(AT_FDCWD, proc.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno;
  }

  static int LinkNamed(int directory, const std::string& temporary, const std::string& name) {
    if (linkat(directory, temporary.c_str(), directory, name.c_str(), 0) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    // Where the file system has no hard links, a rename that replaces nothing.
    if (renameat2(directory, temporary.c_str(), directory, name.c_str(), RENAME_NOREPLACE) == 0) {
      return 0;
    }
    return errno;
  }

  void LockForWriting() {
    if (exclusive_) return;
    TakeWriteLocks();
    // Between the shared lock and the exclusive one the image was free for
    // a moment: a program that wrote it then has changed what was read.
    struct stat info {};
    if (fstat(descriptor_, &info) != 0) RaiseErrno(errno);
    if (!(Stamp::Of(info) == read_)) {
      DropLocks();
      throw DosError(err::kPermissionDenied, kChanged);
    }
  }

  // Only one program may mean to write the image: the first to take the
  // writer's lock. The others let go of the image at once, so that the one
  // writer waits a moment at most for their shared locks to go.
  void TakeWriteLocks() {
    struct flock writer {};
    writer.l_type = F_WRLCK;
    writer.l_whence = SEEK_SET;
    writer.l_start = kWriterLockByte;
    writer.l_len = 1;
    if (fcntl(descriptor_, F_OFD_SETLK, &writer) != 0) {
      DropLocks();
      throw DosError(err::kPermissionDenied, kInUse);
    }
    for (int attempt = 0; flock(descriptor_, LOCK_EX | LOCK_NB) != 0; ++attempt) {
      if (attempt == kLockAttempts) {
        DropLocks();
        throw DosError(err::kPermissionDenied, kInUse);
      }
      const timespec pause{0, kLockPauseNanos};
      nanosleep(&pause, nullptr);
    }
    exclusive_ = true;
  }

  void DropLocks() {
    flock(descriptor_, LOCK_UN);
    struct flock writer {};
    writer.l_type = F_UNLCK;
    writer.l_whence = SEEK_SET;
    writer.l_start = kWriterLockByte;
    writer.l_len = 1;
    fcntl(descriptor_, F_OFD_SETLK, &writer);
    exclusive_ = false;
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

  // What tells that another program wrote the image.
  struct Stamp {
    timespec modified{};
    timespec changed{};
    off_t size = 0;
    static Stamp Of(const struct stat& info) {
      return Stamp{info.st_mtim, info.st_ctim, info.st_size};
    }
    bool operator==(const Stamp& other) const {
      return modified.tv_sec == other.modified.tv_sec &&
             modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec &&
             changed.tv_nsec == other.changed.tv_nsec && size == other.size;
    }
  };

  std::string path_;
  int descriptor_ = -1;
  bool writable_ = false;
  bool exclusive_ = false;
  bool written_ = false;
  std::vector<uint8_t> blank_;  // a missing image's contents until it is made
  uint64_t size_ = 0;
  Stamp read_;  // the image as it was when opened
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
