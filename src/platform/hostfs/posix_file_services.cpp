#include "platform/hostfs/posix_file_services.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/fs/directory_text.h"
#include "platform/fs/dos_error.h"
#include "platform/fs/dos_mask.h"
#include "platform/fs/listed_name.h"
#include "platform/hostfs/delete_rights.h"
#include "platform/hostfs/file_system_kind.h"
#include "platform/hostfs/host_errors.h"
#include "platform/hostfs/posix_file_handle.h"
#include "platform/hostfs/posix_pending_file.h"
#include "platform/hostfs/room_after_delete.h"
#include "platform/hostfs/server_folder.h"
#include "platform/process/signal_cleanup.h"
#include "platform/text/letter_case.h"

namespace qv {
namespace {

[[noreturn]] void Raise(int number) {
  throw DosError(number);
}

// Only regular files are opened: a directory gets the answer DOS gives for
// one, and anything else (a FIFO would hang the copy) is refused.
[[noreturn]] void RaiseNotAFile(mode_t mode) {
  Raise(S_ISDIR(mode) ? err::kPathFileAccess : err::kPermissionDenied);
}

// The path itself or its nearest existing ancestor, never above the drive's
// directory.
std::optional<std::string> NearestExisting(const HostPath& path) {
  for (size_t count = path.components.size() + 1; count-- > 0;) {
    const std::string candidate = JoinHostPath(path.root, path.components, count);
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0) return candidate;
  }
  return std::nullopt;
}

std::string BaseName(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The client of a network share may still show, from its caches, a file that
// another client removed seconds ago; an open is answered by the server.
bool OpensOnServer(int folder, const char* path) {
  const int descriptor = openat(folder, path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor >= 0) {
    close(descriptor);
    return true;
  }
  return errno != ENOENT && errno != ENOTDIR;
}

uint64_t SaturatingProduct(uint64_t a, uint64_t b) {
  uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

uint64_t AvailableBytes(const struct statvfs& info) {
  return SaturatingProduct(info.f_bavail, info.f_frsize);
}

std::string ProcessWorkingDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// Where a search mask's directory ends: after its last "\", or after the
// drive's ":".
size_t MaskStart(const std::string& mask) {
  const size_t backslash = mask.rfind('\\');
  if (backslash != std::string::npos) return backslash + 1;
  return mask.size() >= 2 && mask[1] == ':' ? 2 : 0;
}

// Where the directory part of a DOS name ends and its last component starts:
// after the last "\", or after the drive's ":". The root's "\" stays with
// the directory ("C:\" is the root, "C:" the drive's current directory).
struct NameSplit {
  std::string_view directory;
  std::string_view name;
};

NameSplit SplitLastComponent(std::string_view path) {
  if (const auto listed = SplitListedName(path)) {
    std::string_view directory = listed->directory;
    const bool root = directory == "\\" || (directory.size() == 3 && directory[1] == ':');
    if (!root && !directory.empty() && directory.back() == '\\') directory.remove_suffix(1);
    return {directory, listed->name};
  }
  const size_t backslash = path.rfind('\\');
  if (backslash == std::string_view::npos) {
    const size_t start = path.size() >= 2 && path[1] == ':' ? 2 : 0;
    return {path.substr(0, start), path.substr(start)};
  }
  const bool root = backslash == 0 || (backslash == 2 && path[1] == ':');
  return {path.substr(0, root ? backslash + 1 : backslash), path.substr(backslash + 1)};
}

// The directory text a folder is held under: a search's "C:\SRC\" and a
// name's "C:\SRC" are one folder.
std::string_view FolderText(std::string_view directory) {
  const bool root = directory == "\\" || (directory.size() == 3 && directory[1] == ':');
  if (!root && !directory.empty() && directory.back() == '\\') directory.remove_suffix(1);
  return directory;
}

bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

int OpenReadAt(int directory, const std::string& name) {
  return openat(directory, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

// The descriptor was opened without waiting, in case a FIFO stands at the
// name; it must be a regular file. The metadata read here serves the copy.
std::unique_ptr<PosixFileHandle> AdoptForReading(int descriptor) {
  struct stat info {};
  if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    const mode_t mode = info.st_mode;
    close(descriptor);
    RaiseNotAFile(mode);
  }
  return std::make_unique<PosixFileHandle>(descriptor, info);
}

// An empty file made under `name` in `folder` only where no such name was:
// 0, or the errno of the refusal.
int MadeExclusively(int folder, const std::string& name) {
  const int descriptor = openat(
      folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  if (descriptor < 0) return errno;
  close(descriptor);
  return 0;
}

// syncfs needs a descriptor that is open for reading; the held ones are
// O_PATH.
int SyncFolderFileSystem(int folder) {
  const int readable = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable < 0) return errno;
  const int failure = syncfs(readable) == 0 ? 0 : errno;
  close(readable);
  return failure;
}

}  // namespace

PosixFileServices::PosixFileServices(DriveMap drives)
    : PosixFileServices(std::move(drives), ProcessWorkingDirectory()) {}

PosixFileServices::PosixFileServices(DriveMap drives, const std::string& workingDirectory)
    : drives_(std::move(drives)),
      workingDirectory_(workingDirectory),
      held_([this](dev_t device, int descriptor) { return FileSystemTypeOn(device, descriptor); }) {
  DriveMap::Location location;
  if (!workingDirectory.empty()) location = drives_.Locate(workingDirectory);
  currentDrive_ = location.drive;
  CurrentOf(location.drive) = std::move(location.directory);
}

std::vector<std::string>& PosixFileServices::CurrentOf(char drive) {
  return current_[static_cast<size_t>(DriveIndex(drive).value_or(2))];
}

unsigned long PosixFileServices::FileSystemTypeOn(dev_t device, int descriptor) {
  const auto known = typeByDevice_.find(device);
  if (known != typeByDevice_.end()) return known->second;
  return typeByDevice_[device] = FileSystemTypeAt(descriptor);
}

unsigned long PosixFileServices::FileSystemTypeOn(dev_t device, const std::string& path) {
  const auto known = typeByDevice_.find(device);
  if (known != typeByDevice_.end()) return known->second;
  return typeByDevice_[device] = FileSystemTypeAt(path);
}

bool PosixFileServices::OnShare(const std::string& path, dev_t device) {
  return IsSharedFileSystem(FileSystemTypeOn(device, path));
}

const std::string& PosixFileServices::CheckedRoot(char drive) {
  const std::string& root = drives_.HostRoot(drive);
  if (root.empty()) Raise(err::kDeviceUnavailable);
  struct stat info {};
  const bool found = stat(root.c_str(), &info) == 0;
  if (!found || !S_ISDIR(info.st_mode)) {
    // An unmounted stick looks like any missing file: the message says
    // which folder the drive stands for.
    const bool missing = found || errno == ENOENT || errno == ENOTDIR;
    throw DosError(err::kDiskNotReady,
                   std::string(1, drive) + ": " + root +
                       (missing ? " is not there (not mounted?)" : " cannot be reached"));
  }
  return root;
}

// `path` applied to the drive's current directory below its root: "." is
// dropped, ".." goes up but never above the root, every other component
// takes the spelling the folder holds or, when it holds none, is taken as
// spelled (nothing below a new component can exist yet).
PosixFileServices::Place PosixFileServices::ResolveParsed(const DosPath& path) {
  const char drive = DriveOf(path);
  HostPath host{CheckedRoot(drive), path.rooted ? std::vector<std::string>() : CurrentOf(drive)};
  bool mayExist = true;
  for (size_t k = 0; k < path.components.size(); ++k) {
    const std::string& component = path.components[k];
    if (path.lastListed && k + 1 == path.components.size()) {
      host.components.push_back(component);
      break;
    }
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (!host.components.empty()) host.components.pop_back();
      mayExist = true;
      continue;
    }
    std::optional<std::string> spelling;
    if (mayExist) spelling = listings_.SpellingAt(host.Full(), component);
    mayExist = spelling.has_value();
    host.components.push_back(spelling ? *spelling : component);
  }
  return Place{drive, std::move(host)};
}

PosixFileServices::Place PosixFileServices::Resolve(const std::string& dosPath) {
  return ResolveParsed(ParseDosPath(dosPath));
}

HeldFolders::Resolver PosixFileServices::Resolver() {
  return [this](std::string_view text) { return Resolve(std::string(text)).host.Full(); };
}

PosixFileServices::Spot PosixFileServices::Locate(const std::string& dosPath, Use use) {
  const NameSplit split = SplitLastComponent(dosPath);
  if (IsPlainName(split.name)) {
    const std::string_view text = FolderText(split.directory);
    bool fresh = false;
    HeldFolders::Held folder = use == Use::Write ? held_.GetForWriting(text, Resolver())
                                                 : held_.Get(text, Resolver(), fresh);
    return Spot{std::move(folder), std::string(split.name), SplitListedName(dosPath).has_value(),
                std::string(text)};
  }
  // The entry's own folder is where its host path leads: the root of a
  // drive lies in the folder above it.
  const Place place = Resolve(dosPath);
  std::string parent = place.host.Parent();
  std::string name = place.host.Name();
  if (place.host.components.empty()) {
    parent = place.host.root == "/" ? "/" : ParentOf(place.host.root);
    name = place.host.root == "/" ? "." : BaseName(place.host.root);
  }
  return Spot{held_.OpenUnheld(parent), std::move(name), true, {}};
}

std::optional<std::string> PosixFileServices::SpellingOf(const Spot& spot) {
  if (spot.exact) {
    if (listings_.Holds(spot.folder->descriptor, spot.folder->key, spot.name,
                        spot.folder->changesUnseen)) {
      return spot.name;
    }
    return std::nullopt;
  }
  return listings_.Spelling(spot.folder->descriptor, spot.folder->key, spot.name,
                            spot.folder->changesUnseen);
}

std::optional<std::string> PosixFileServices::ExistingSpelling(const std::string& name) {
  try {
    Spot spot = Locate(name);
    spot.exact = false;
    return SpellingOf(spot);
  } catch (const DosError&) {
    return std::nullopt;
  }
}

std::string PosixFileServices::TargetSpelling(const Spot& spot) {
  return SpellingOf(spot).value_or(spot.name);
}

std::optional<std::string> PosixFileServices::EntrySpelling(const Spot& spot) {
  if (FolderListings::HoldsExactly(spot.folder->descriptor, spot.name)) return spot.name;
  if (spot.exact) return std::nullopt;
  return SpellingOf(spot);
}

std::optional<std::string> PosixFileServices::StatEntry(const Spot& spot, struct stat& info,
                                                        int flags) {
  const int folder = spot.folder->descriptor;
  if (fstatat(folder, spot.name.c_str(), &info, flags) == 0) return spot.name;
  if (errno != ENOENT) return std::nullopt;
  const auto spelling = SpellingOf(spot);
  if (!spelling || *spelling == spot.name) {
    errno = ENOENT;
    return std::nullopt;
  }
  if (fstatat(folder, spelling->c_str(), &info, flags) != 0) return std::nullopt;
  return spelling;
}

void PosixFileServices::RaiseAt(const Spot& spot, int hostErrno) {
  if (hostErrno != ENOENT) Raise(ErrorNumberFor(hostErrno));
  // A folder removed or moved since it was held answers "not there" for
  // everything: the next call finds the folder now at the path, if any.
  if (spot.folder->AtItsPath()) Raise(err::kFileNotFound);
  if (!spot.dosDirectory.empty()) held_.Drop(spot.dosDirectory);
  Raise(err::kPathNotFound);
}

void PosixFileServices::StartPass() {
  // What was learnt of the folders holds for one pass: another program's
  // changes meanwhile are seen now.
  listings_.StartPass();
  held_.ForgetAll();
  oneFolderOnServer_.clear();
}

// Nothing of the drive may stay held while the user changes the medium:
// the unmount of a stick or a mounted diskette would be refused as busy.
void PosixFileServices::PrepareMediumChange(const std::string& drive) {
  const char letter = DriveLetterOf(drive.size() == 1 ? drive + ":" : drive);
  const std::string& root = drives_.HostRoot(letter);
  if (!root.empty()) {
    const int folder = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int failure = folder < 0 ? 0 : (syncfs(folder) == 0 ? 0 : errno);
    if (folder >= 0) close(folder);
    if (failure != 0) RaiseHostError(failure);
  }
  held_.ForgetAll();
  listings_.StartPass();
  // Relative host paths are taken against the directory the run started
  // in, kept as text: the process itself can leave the medium.
  const auto location = drives_.Holding(ProcessWorkingDirectory());
  if (location && location->drive == letter && chdir("/") != 0) {
    // Staying there keeps the medium busy, nothing worse.
  }
}

std::string PosixFileServices::ChangeMedium(const std::string& drive) {
  (void)drive;
  // The user swapped what the drive's folder holds.
  held_.ForgetAll();
  listings_.StartPass();
  return {};
}

std::string PosixFileServices::FindFirst(const std::string& mask, int attributes) {
  return StartSearch(mask, attributes, true);
}

std::string PosixFileServices::FindFirstNamesOnly(const std::string& mask, int attributes) {
  return StartSearch(mask, attributes, false);
}

std::string PosixFileServices::StartSearch(const std::string& mask, int attributes, bool lengths) {
  search_.Start({});
  const size_t start = MaskStart(mask);
  std::string pattern = mask.substr(start);
  if (pattern.empty()) pattern = "*.*";
  bool fresh = false;
  HeldFolders::Held folder;
  try {
    folder = held_.Get(FolderText(std::string_view(mask).substr(0, start)), Resolver(), fresh);
  } catch (const DosError& error) {
    // A folder that is not there holds nothing to find.
    if (error.number() != err::kPathNotFound) throw;
    return {};
  }
  FoundEntries entries = MatchingEntries(folder->descriptor, pattern, attributes, lengths);
  RememberListed(folder->hostPath, pattern, entries);
  return search_.Start(std::move(entries));
}

std::string PosixFileServices::FindNext() {
  return search_.Next();
}

bool PosixFileServices::Exists(const std::string& name) {
  try {
    const Spot spot = Locate(name);
    const auto spelling = EntrySpelling(spot);
    struct stat info {};
    if (!spelling || fstatat(spot.folder->descriptor, spelling->c_str(), &info, 0) != 0) {
      return false;
    }
    if ((AttributeBitsOf(*spelling, info.st_mode) & (attr::kHidden | attr::kSystem)) != 0) {
      return false;
    }
    return !spot.folder->changesUnseen || OpensOnServer(spot.folder->descriptor, spelling->c_str());
  } catch (const DosError&) {
    return false;
  }
}

int64_t PosixFileServices::FileSize(const std::string& name) {
  const Spot spot = Locate(name);
  struct stat info {};
  if (!StatEntry(spot, info, 0)) RaiseAt(spot, errno);
  if (!S_ISREG(info.st_mode)) RaiseNotAFile(info.st_mode);
  return info.st_size;
}

std::unique_ptr<FileHandle> PosixFileServices::OpenRead(const std::string& name) {
  const Spot spot = Locate(name);
  // A listed name is the host's own spelling: it opens at the first try.
  int descriptor = OpenReadAt(spot.folder->descriptor, spot.name);
  if (descriptor < 0 && errno == ENOENT) {
    const auto spelling = SpellingOf(spot);
    if (!spelling) RaiseAt(spot, ENOENT);
    descriptor = OpenReadAt(spot.folder->descriptor, *spelling);
  }
  if (descriptor < 0) RaiseAt(spot, errno);
  auto handle = AdoptForReading(descriptor);
  handle->MoveDataThrough(PipeFor(spot.folder->fileSystemType));
  return handle;
}

std::shared_ptr<SplicePipe> PosixFileServices::PipeFor(unsigned long fileSystemType) const {
  // Only where the file system can do no better with a copy than move the
  // pages through the page cache: no clone, no copy on a server.
  return IsExtOrTmpfs(fileSystemType) ? pipe_ : nullptr;
}

std::unique_ptr<PendingFile> PosixFileServices::CreatePending(const std::string& name) {
  const Spot spot = Locate(name, Use::Write);
  // An existing entry keeps its spelling: the new file takes its place
  // rather than standing beside it as a twin in another case.
  const std::string entry = TargetSpelling(spot);
  const FolderKey key = spot.folder->key;
  const unsigned long type = spot.folder->fileSystemType;
  // On FUSE every write goes to the daemon within the call either way, so a
  // cached copy of the pages saves nothing while the file is written.
  auto pending = std::make_unique<PosixPendingFile>(
      spot.folder->open, entry,
      // Committed, or refused for an entry in the way: the name is there.
      [this, key](bool, const std::string& given) { listings_.Added(key, given); },
      PosixPendingFile::Kind::PreferUnnamed, &refusedByDevice_[key.device],
      IsUserSpaceFileSystem(type));
  pending->MoveDataThrough(PipeFor(type));
  return pending;
}

FileAttributes PosixFileServices::GetAttributes(const std::string& name) {
  const Spot spot = Locate(name);
  struct stat info {};
  if (const auto spelling = StatEntry(spot, info, 0)) {
    return FileAttributes{AttributeBitsOf(*spelling, info.st_mode),
                          static_cast<mode_t>(info.st_mode & 07777), true};
  }
  const int failure = errno;
  // A link that leads nowhere is still an entry: a system one.
  if (const auto link = StatEntry(spot, info, AT_SYMLINK_NOFOLLOW)) {
    return FileAttributes{AttributeBitsOf(*link, info.st_mode), 0, false};
  }
  RaiseAt(spot, failure);
}

void PosixFileServices::SetAttributes(const std::string& name, const FileAttributes& attributes) {
  const Spot spot = Locate(name);
  const int folder = spot.folder->descriptor;
  const std::string entry = EntrySpelling(spot).value_or(spot.name);
  mode_t mode = 0;
  if (attributes.hasHostMode) {
    // The permission bits only: set-user-ID and set-group-ID would make a
    // copy run with the rights of whoever made it.
    mode = attributes.hostMode & 0777;
  } else {
    struct stat info {};
    if (fstatat(folder, entry.c_str(), &info, 0) != 0) RaiseAt(spot, errno);
    mode = info.st_mode & 07777;
    if (attributes.dosBits & attr::kReadOnly) {
      mode &= static_cast<mode_t>(~0222);
    } else {
      mode |= S_IWUSR;
    }
  }
  if (fchmodat(folder, entry.c_str(), mode, 0) != 0) RaiseAt(spot, errno);
}

void PosixFileServices::RememberListed(const std::string& hostFolder, const std::string& mask,
                                       const FoundEntries& entries) {
  listed_.folder = hostFolder;
  listed_.mask = mask;
  listed_.maybeLinks.clear();
  listed_.maybeLinks.insert(entries.MaybeLinks().begin(), entries.MaybeLinks().end());
}

bool PosixFileServices::ListedAsNoLink(const std::string& name) {
  try {
    const Spot spot = Locate(name);
    return spot.exact && spot.folder->hostPath == listed_.folder &&
           MaskMatches(listed_.mask, spot.name) && listed_.maybeLinks.count(spot.name) == 0;
  } catch (const DosError&) {
    return false;
  }
}

bool PosixFileServices::IsSymbolicLink(const std::string& name) {
  try {
    struct stat info {};
    const Spot spot = Locate(name);
    return StatEntry(spot, info, AT_SYMLINK_NOFOLLOW) && S_ISLNK(info.st_mode);
  } catch (const DosError&) {
    return false;
  }
}

// A read-only file cannot be deleted, as on DOS: its attributes must be
// cleared first. Linux itself would unlink it, even one the user protected.
void PosixFileServices::DeleteFile(const std::string& name) {
  const Spot spot = Locate(name);
  struct stat info {};
  const auto entry = StatEntry(spot, info, AT_SYMLINK_NOFOLLOW);
  if (!entry) RaiseAt(spot, errno);
  if (S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) Raise(err::kPermissionDenied);
  const int folder = spot.folder->descriptor;
  if (unlinkat(folder, entry->c_str(), 0) != 0) RaiseAt(spot, errno);
  listings_.Removed(spot.folder->key, *entry);
}

void PosixFileServices::RenameFile(const std::string& from, const std::string& to) {
  RenameOver(from, to, ReplaceRule::Nothing);
}

void PosixFileServices::RenameOver(const std::string& from, const std::string& to,
                                   ReplaceRule rule) {
  if (DriveLetterOf(from) != DriveLetterOf(to)) Raise(err::kRenameAcrossDisks);
  const Spot a = Locate(from);
  const Spot b = Locate(to, Use::Write);
  // The target keeps an existing entry's spelling, so the rename is refused
  // for it as for the name itself.
  const std::string newName = SpellingOf(b).value_or(b.name);
  RefusedCalls* refused = &refusedByDevice_[b.folder->key.device];
  std::string oldName = a.name;
  int failure =
      RenameAt(a.folder->descriptor, oldName, b.folder->descriptor, newName, rule, refused);
  if (failure == ENOENT) {
    const auto spelling = SpellingOf(a);
    if (spelling && *spelling != a.name) {
      oldName = *spelling;
      failure =
          RenameAt(a.folder->descriptor, oldName, b.folder->descriptor, newName, rule, refused);
    }
  }
  if (failure == ENOENT && !a.folder->AtItsPath()) RaiseAt(a, failure);
  // An entry in the way is one the listing may not know yet.
  if (failure == EEXIST) listings_.Added(b.folder->key, newName);
  if (failure != 0) RaiseAt(b, failure);
  listings_.Removed(a.folder->key, oldName);
  listings_.Added(b.folder->key, newName);
}

void PosixFileServices::MakeDirectory(const std::string& path) {
  const Spot spot = Locate(path, Use::Write);
  const std::string entry = TargetSpelling(spot);
  if (mkdirat(spot.folder->descriptor, entry.c_str(), 0777) != 0) {
    Raise(errno == ENOENT ? err::kPathNotFound : ErrorNumberFor(errno));
  }
  listings_.Added(spot.folder->key, entry);
}

void PosixFileServices::RemoveDirectory(const std::string& path) {
  const Spot spot = Locate(path);
  const std::string entry = EntrySpelling(spot).value_or(spot.name);
  const FolderKey key = spot.folder->key;
  // Only an empty directory goes: one that holds anything stays.
  const int failure =
      unlinkat(spot.folder->descriptor, entry.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
  // The folder may be one held under its own text.
  held_.ForgetAll();
  if (failure == 0) {
    listings_.Removed(key, entry);
    return;
  }
  Raise(failure == ENOTEMPTY || failure == EEXIST ? err::kPermissionDenied
                                                  : ErrorNumberFor(failure));
}

// The one call that works with a whole path: a current directory is one.
void PosixFileServices::ChangeDirectory(const std::string& path) {
  const Place place = Resolve(path);
  struct stat info {};
  if (stat(place.host.Full().c_str(), &info) != 0) {
    Raise(errno == ENOENT || errno == ENOTDIR ? err::kPathNotFound : ErrorNumberFor(errno));
  }
  if (!S_ISDIR(info.st_mode)) Raise(err::kPathNotFound);
  CurrentOf(place.drive) = place.host.components;
  // Names without a root now lead elsewhere.
  held_.ForgetAll();
}

std::string PosixFileServices::CurrentDirectory(const std::string& drive) {
  char letter = currentDrive_;
  if (!drive.empty()) {
    const auto index = DriveIndex(drive.front());
    if (!index) Raise(err::kDeviceUnavailable);
    letter = static_cast<char>('A' + *index);
  }
  CheckedRoot(letter);
  return DirectoryText(letter, CurrentOf(letter));
}

uint64_t PosixFileServices::FreeBytes(const std::string& path) {
  try {
    // A lone letter names a drive, as "A:" does.
    const bool justLetter = path.size() == 1 && DriveIndex(path.front());
    const std::string text = justLetter ? path + ":" : path;
    struct statvfs info {};
    // The folder a copy writes to is held: its descriptor is asked.
    try {
      bool fresh = false;
      const HeldFolders::Held folder = held_.Get(FolderText(text), Resolver(), fresh);
      return fstatvfs(folder->descriptor, &info) == 0 ? AvailableBytes(info) : 0;
    } catch (const DosError& error) {
      if (error.number() != err::kPathNotFound) throw;
    }
    // A folder yet to be made: the file system that will hold it.
    const auto nearest = NearestExisting(Resolve(text).host);
    if (!nearest || statvfs(nearest->c_str(), &info) != 0) return 0;
    return AvailableBytes(info);
  } catch (const DosError&) {
    return 0;
  }
}

bool PosixFileServices::CanSyncFileSystem(const std::string& name) {
  try {
    return !Locate(name).folder->changesUnseen;
  } catch (const DosError&) {
    return false;
  }
}

void PosixFileServices::SyncFileSystem(const std::string& name) {
  const Spot spot = Locate(name);
  if (const int failure = SyncFolderFileSystem(spot.folder->descriptor)) RaiseHostError(failure);
}

namespace {

// Whether the folder at `hostPath`, or a folder above it, is `outer`: the
// way up is the folders' own ".." entries, which a link on the path does
// not change.
bool ClimbsTo(const std::string& hostPath, const struct stat& outer) {
  int folder = open(hostPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  bool found = false;
  // A file system's tree is finite; the bound only keeps a broken one from
  // holding the run.
  for (int depth = 0; depth < 4096; ++depth) {
    struct stat here {};
    if (fstat(folder, &here) != 0) break;
    if (here.st_dev == outer.st_dev && here.st_ino == outer.st_ino) {
      found = true;
      break;
    }
    const int parent = openat(folder, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) break;
    struct stat above {};
    const bool atTheRoot =
        fstat(parent, &above) != 0 || (above.st_dev == here.st_dev && above.st_ino == here.st_ino);
    close(folder);
    folder = parent;
    if (atTheRoot) break;
  }
  close(folder);
  return found;
}

}  // namespace

bool PosixFileServices::FolderLiesIn(const std::string& inner, const std::string& outer) {
  try {
    struct stat outerFolder {};
    if (stat(Resolve(outer).host.Full().c_str(), &outerFolder) != 0 ||
        !S_ISDIR(outerFolder.st_mode)) {
      return false;
    }
    return ClimbsTo(Resolve(inner).host.Full(), outerFolder);
  } catch (const DosError&) {
    return false;
  }
}

bool PosixFileServices::SameEntry(const std::string& a, const std::string& b) {
  try {
    const Spot second = Locate(b);
    // A missing second name, the most common case, needs no look at the
    // first one.
    const auto spelling = SpellingOf(second);
    if (!spelling) return false;
    const Spot first = Locate(a);
    struct stat infoTwo {};
    struct stat infoOne {};
    if (fstatat(second.folder->descriptor, spelling->c_str(), &infoTwo, 0) != 0) return false;
    const std::string one = EntrySpelling(first).value_or(first.name);
    if (fstatat(first.folder->descriptor, one.c_str(), &infoOne, 0) != 0) return false;
    return SameIdentity(first.folder->hostPath + "/" + one, infoOne,
                        second.folder->hostPath + "/" + *spelling, infoTwo);
  } catch (const DosError&) {
    return false;
  }
}

bool PosixFileServices::SameIdentity(const std::string& a, const struct stat& one,
                                     const std::string& b, const struct stat& two) {
  if (one.st_dev == two.st_dev) return one.st_ino == two.st_ino;
  // Two mounts of one share give one file two identities. Only where both
  // sides are shares can that be; there the mount table tells whether the
  // folders are one on the server, and a file is the same when it has the
  // same name in one folder.
  const bool folders = S_ISDIR(one.st_mode) && S_ISDIR(two.st_mode);
  const bool files = S_ISREG(one.st_mode) && S_ISREG(two.st_mode);
  if (!(folders || files) || !OnShare(a, one.st_dev) || !OnShare(b, two.st_dev)) {
    return false;
  }
  if (files && (one.st_size != two.st_size || BaseName(a) != BaseName(b))) return false;
  const std::string folderOne = folders ? a : ParentOf(a);
  const std::string folderTwo = folders ? b : ParentOf(b);
  return OneFolderByMounts(folderOne, one.st_dev, folderTwo, two.st_dev);
}

bool PosixFileServices::OneFolderByMounts(const std::string& a, dev_t deviceA, const std::string& b,
                                          dev_t deviceB) {
  const auto one = ServerFolderOf(a, deviceA);
  return one && one == ServerFolderOf(b, deviceB);
}

bool PosixFileServices::MayBeOneFile(const std::string& source, const std::string& target) {
  try {
    const Spot two = Locate(target);
    const Spot one = Locate(source);
    const HeldFolder& from = *one.folder;
    const HeldFolder& to = *two.folder;
    // One mount, or a local side: the identities compared before the copy
    // were exact. Two names in one folder are two files, unless the server
    // folds case.
    if (!from.changesUnseen || !to.changesUnseen || from.key.device == to.key.device ||
        !SameNameIgnoringCase(one.name, two.name)) {
      return false;
    }
    if (OneFolderByMounts(from.hostPath, from.key.device, to.hostPath, to.key.device)) return true;
    // The mount table cannot tell two folders apart for certain (one server
    // may have two names): the server is asked.
    const std::string key = from.hostPath + '\0' + to.hostPath;
    auto known = oneFolderOnServer_.find(key);
    if (known == oneFolderOnServer_.end()) {
      known = oneFolderOnServer_.emplace(key, AskServerAboutFolders(from, to)).first;
    }
    return known->second != OnServer::Two;
  } catch (const DosError&) {
    // A folder that is not there any more: nothing tells the two apart.
    return true;
  }
}

// A probe made exclusively in the target's folder, and opened through the
// source's mount: an open is answered by the server, whatever the client
// has cached, so it finds the probe exactly when both are one folder. The
// probe is made only by a move about to delete its source, in the folder it
// writes to anyway, and a caught signal removes it.
PosixFileServices::OnServer PosixFileServices::AskServerAboutFolders(const HeldFolder& source,
                                                                     const HeldFolder& target) {
  const std::string name =
      ".qv-probe-" + std::to_string(getpid()) + "-" + std::to_string(++probes_);
  const TemporaryNameGuard cleanup(target.descriptor, name);
  if (MadeExclusively(target.descriptor, name) != 0) return OnServer::Unknown;
  const bool seen = OpensOnServer(source.descriptor, name.c_str());
  unlinkat(target.descriptor, name.c_str(), 0);
  return seen ? OnServer::One : OnServer::Two;
}

std::string PosixFileServices::AbsoluteHostPath(const std::string& hostPath) const {
  const std::string whole =
      !hostPath.empty() && hostPath.front() == '/' ? hostPath : workingDirectory_ + "/" + hostPath;
  std::vector<std::string> kept;
  ApplyPathParts(kept, whole, '/');
  std::string path;
  for (const std::string& part : kept) path += "/" + part;
  return path.empty() ? "/" : path;
}

HostEntry PosixFileServices::HostEntryAt(const std::string& hostPath) {
  struct stat info {};
  if (stat(AbsoluteHostPath(hostPath).c_str(), &info) != 0) return HostEntry::Missing;
  return S_ISDIR(info.st_mode) ? HostEntry::Directory : HostEntry::Other;
}

std::string PosixFileServices::DosPathOfHost(const std::string& hostPath) {
  const auto location = drives_.Holding(AbsoluteHostPath(hostPath));
  if (!location) return {};
  std::string dos = std::string(1, location->drive) + ":\\";
  for (size_t k = 0; k < location->directory.size(); ++k) {
    const std::string& part = location->directory[k];
    if (part.find_first_of("\\\"") != std::string::npos) return {};
    dos += (k > 0 ? "\\" : "") + part;
  }
  const size_t lastSlash = hostPath.find_last_of('/');
  const std::string last =
      lastSlash == std::string::npos ? hostPath : hostPath.substr(lastSlash + 1);
  const bool namesADirectory = last.empty() || last == "." || last == "..";
  if (namesADirectory && dos.back() != '\\') dos += '\\';
  return dos;
}

std::optional<FileIdentity> PosixFileServices::Identity(const std::string& name) {
  const auto state = StateOf(name);
  if (!state) return std::nullopt;
  return state->identity;
}

bool PosixFileServices::FitsAfterDeleting(const std::string& old, int64_t length) {
  try {
    return FitsAfterDeletingAt(Resolve(old).host.Full(), length);
  } catch (const DosError&) {
    return false;
  }
}

int PosixFileServices::DeleteRefusal(const std::string& name) {
  try {
    const Spot spot = Locate(name);
    return DeleteRefusalIn(spot.folder->hostPath, spot.name);
  } catch (const DosError&) {
    return 0;
  }
}

std::optional<FileState> PosixFileServices::StateOf(const std::string& name) {
  try {
    const Spot spot = Locate(name);
    struct stat info {};
    if (!StatEntry(spot, info, 0)) return std::nullopt;
    return FileStateOf(info);
  } catch (const DosError&) {
    return std::nullopt;
  }
}

int64_t PosixFileServices::TimeStep(const std::string& name) {
  try {
    const auto nearest = NearestExisting(Resolve(name).host);
    return nearest ? TimeStepOf(FileSystemTypeAt(*nearest)) : 1;
  } catch (const DosError&) {
    return 1;
  }
}

}  // namespace qv
