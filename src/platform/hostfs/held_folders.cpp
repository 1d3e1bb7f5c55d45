#include "platform/hostfs/held_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/fs/dos_error.h"
#include "platform/hostfs/host_errors.h"

namespace qv {
namespace {

// A run works in a few folders; many different texts (a program driving the
// services directly) must not pile up descriptors.
constexpr size_t kMaxHeldFolders = 32;

}  // namespace

FolderDescriptor::FolderDescriptor(int descriptor, std::string hostPath)
    : descriptor_(descriptor), hostPath_(std::move(hostPath)) {}

FolderDescriptor::~FolderDescriptor() {
  if (descriptor_ >= 0) close(descriptor_);
}

std::shared_ptr<const FolderDescriptor> OpenFolder(const std::string& hostPath) {
  const int descriptor = open(hostPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    if (errno == ENOENT || errno == ENOTDIR) throw DosError(err::kPathNotFound);
    RaiseHostError(errno);
  }
  return std::make_shared<const FolderDescriptor>(descriptor, hostPath);
}

HeldFolders::HeldFolders(HostNames& names, std::chrono::nanoseconds recheck)
    : names_(names), recheck_(recheck), pause_(recheck / 50), sharePause_(recheck / 5) {}

HeldFolders::~HeldFolders() {
  ForgetAll();
}

void HeldFolders::ForgetAll() {
  for (auto& [text, folder] : byText_) Close(folder);
  byText_.clear();
}

void HeldFolders::Close(HeldFolder& folder) {
  folder.open.reset();
  folder.descriptor = -1;
}

std::optional<HeldFolder> HeldFolders::Open(const std::string& hostPath) {
  const int descriptor = open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  HeldFolder folder;
  folder.open = std::make_shared<const FolderDescriptor>(descriptor, hostPath);
  folder.descriptor = descriptor;
  struct stat info {};
  if (fstat(folder.descriptor, &info) != 0) return std::nullopt;
  folder.hostPath = hostPath;
  folder.device = info.st_dev;
  folder.inode = info.st_ino;
  folder.changesUnseen = names_.ChangesUnseenOn(folder.device, folder.descriptor);
  folder.watch = names_.WatchFolder(folder.descriptor, folder.device, folder.inode);
  // Just found at its path: as good as a look there.
  folder.checkedAt = std::chrono::steady_clock::now();
  folder.generation = GenerationFor(folder);
  return folder;
}

bool HeldFolders::AtItsPath(HeldFolder& folder) {
  struct stat info {};
  if (stat(folder.hostPath.c_str(), &info) != 0 || info.st_dev != folder.device ||
      info.st_ino != folder.inode) {
    return false;
  }
  folder.checkedAt = std::chrono::steady_clock::now();
  folder.generation = GenerationFor(folder);
  // A watch that ended (its listing dropped) is set again. A share's folder
  // never gets one, and asking again would cost a round trip per look.
  if (!folder.changesUnseen && !names_.StillWatched(folder.watch)) {
    folder.watch = names_.WatchFolder(folder.descriptor, folder.device, folder.inode);
  }
  return true;
}

// The watch answers for moves of the folder itself; a look at its path, now
// and then and after each wait, for the rest (a parent renamed, a mount on
// top, a removal, which the kernel reports only once the folder is closed).
bool HeldFolders::StillInPlace(HeldFolder& folder, std::chrono::steady_clock::time_point now) {
  const bool fresh =
      now - folder.checkedAt < recheck_ && folder.generation == GenerationFor(folder);
  if (fresh && (folder.watch < 0 || names_.StillWatched(folder.watch))) return true;
  return AtItsPath(folder);
}

bool HeldFolders::StillThere(HeldFolder& folder) {
  if (AtItsPath(folder)) return true;
  for (auto entry = byText_.begin(); entry != byText_.end();) {
    if (&entry->second == &folder) {
      Close(entry->second);
      entry = byText_.erase(entry);
    } else {
      ++entry;
    }
  }
  return false;
}

HeldFolder* HeldFolders::Get(std::string_view dosDirectory, const Resolver& resolve,
                             std::chrono::steady_clock::time_point now) {
  if (now - lastUse_ >= pause_) ++generation_;
  if (now - lastUse_ >= sharePause_) ++shareGeneration_;
  lastUse_ = now;
  const auto held = byText_.find(dosDirectory);
  if (held != byText_.end()) {
    if (StillInPlace(held->second, now)) return &held->second;
    Close(held->second);
    byText_.erase(held);
  }
  // Past the limit, further folders go the long way; the ones held stay valid.
  if (byText_.size() >= kMaxHeldFolders) return nullptr;
  const std::optional<std::string> hostPath = resolve(dosDirectory);
  if (!hostPath) return nullptr;
  std::optional<HeldFolder> opened = Open(*hostPath);
  if (!opened) return nullptr;
  return &byText_.emplace(std::string(dosDirectory), std::move(*opened)).first->second;
}

}  // namespace qv
