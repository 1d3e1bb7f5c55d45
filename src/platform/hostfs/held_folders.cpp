/*
 * Keeps a table from DOS directory text to an open host folder, so that repeated calls skip
 * resolving and opening. A miss runs the caller's resolver, opens the result and records its
 * device and inode; the write path later compares that identity with what the path leads to now.
 * Folders are handed out as shared pointers, so dropping one from the table closes its descriptor
 * only once no caller still holds it.
 */
#include "platform/hostfs/held_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/fs/dos_error.h"
#include "platform/hostfs/file_system_kind.h"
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

bool HeldFolder::AtItsPath() const {
  struct stat info {};
  // Device and inode are compared because another directory may now stand under the same name; a
  // path that cannot be looked up counts as gone.
  return stat(hostPath.c_str(), &info) == 0 && info.st_dev == key.device &&
         info.st_ino == key.inode;
}

HeldFolders::Held HeldFolders::OpenUnheld(const std::string& hostPath) const {
  auto folder = std::make_shared<HeldFolder>();
  folder->open = OpenFolder(hostPath);
  folder->descriptor = folder->open->Get();
  folder->hostPath = hostPath;
  struct stat info {};
  // Asked of the descriptor, not the path, so the key describes the folder opened even if the path
  // changed in between.
  if (fstat(folder->descriptor, &info) != 0) RaiseHostError(errno);
  folder->key = FolderKey{info.st_dev, info.st_ino};
  folder->fileSystemType = typeOf_(info.st_dev, folder->descriptor);
  folder->changesUnseen = IsSharedFileSystem(folder->fileSystemType);
  return folder;
}

HeldFolders::Held HeldFolders::Get(std::string_view dosDirectory, const Resolver& resolve,
                                   bool& fresh) {
  const auto held = byText_.find(dosDirectory);
  fresh = held == byText_.end();
  if (!fresh) return held->second;
  Held opened = OpenUnheld(resolve(dosDirectory));
  // Opening comes first, so a text that fails to resolve leaves the table as it was. With 32
  // folders held, a 33rd text empties the table and is then its only entry.
  if (byText_.size() >= kMaxHeldFolders) ForgetAll();
  byText_.emplace(std::string(dosDirectory), opened);
  return opened;
}

HeldFolders::Held HeldFolders::GetForWriting(std::string_view dosDirectory,
                                             const Resolver& resolve) {
  bool fresh = false;
  Held folder = Get(dosDirectory, resolve, fresh);
  // A folder opened just now needs no second look at its path.
  if (fresh || folder->AtItsPath()) return folder;
  Drop(dosDirectory);
  return Get(dosDirectory, resolve, fresh);
}

void HeldFolders::Drop(std::string_view dosDirectory) {
  const auto held = byText_.find(dosDirectory);
  if (held != byText_.end()) byText_.erase(held);
}

}  // namespace qv
