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
#include "platform/text/letter_case.h"

namespace qv {
namespace {

[[noreturn]] void Raise(int number) {
  throw DosError(number);
}

// A missing entry is "file not found" when the directory that should hold
// it exists, and "path not found" when that directory is missing too.
int NumberFor(int hostErrno, const HostPath& path) {
  if (hostErrno != ENOENT) return ErrorNumberFor(hostErrno);
  struct stat info {};
  const std::string parent = path.Parent();
  const bool parentThere = stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  return parentThere ? err::kFileNotFound : err::kPathNotFound;
}

[[noreturn]] void RaiseFor(int hostErrno, const HostPath& path) {
  Raise(NumberFor(hostErrno, path));
}

struct stat StatOrRaise(const HostPath& path) {
  struct stat info {};
  if (stat(path.Full().c_str(), &info) != 0) RaiseFor(errno, path);
  return info;
}

// Only regular files are opened: a directory gets the answer DOS gives for
// one, and anything else (a FIFO would hang the copy) is refused.
[[noreturn]] void RaiseNotAFile(mode_t mode) {
  Raise(S_ISDIR(mode) ? err::kPathFileAccess : err::kPermissionDenied);
}

// The descriptor was opened without waiting, in case a FIFO took the place
// of the file between the check and the open; it must be a regular file.
std::unique_ptr<PosixFileHandle> AdoptRegularFile(int descriptor, bool writable) {
  struct stat info {};
  if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    const mode_t mode = info.st_mode;
    close(descriptor);
    RaiseNotAFile(mode);
  }
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags >= 0) fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  return std::make_unique<PosixFileHandle>(descriptor, writable);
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

void RaiseRenameError(int hostErrno, const HostPath& from, const HostPath& to) {
  if (hostErrno == ENOENT) {
    struct stat info {};
    const bool sourceThere = lstat(from.Full().c_str(), &info) == 0;
    RaiseFor(ENOENT, sourceThere ? to : from);
  }
  Raise(ErrorNumberFor(hostErrno));
}

// Renames as `rule` lets it replace (never, with Nothing; where the file
// system cannot refuse it for us, the check comes just before the rename).
// A failure goes to `fail`, which raises.
template <typename Fail>
void RenameByRule(int fromFolder, const std::string& from, int toFolder, const std::string& to,
                  ReplaceRule rule, Fail fail, RefusedCalls* refused = nullptr) {
  if (const int failure = RenameAt(fromFolder, from, toFolder, to, rule, refused)) fail(failure);
}

// A read-only file cannot be deleted, as on DOS: its attributes must be
// cleared first. Linux itself would unlink it, even one the user protected.
template <typename Fail>
void DeleteEntry(int folder, const std::string& entry, Fail fail) {
  struct stat info {};
  if (fstatat(folder, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
      (info.st_mode & S_IWUSR) == 0) {
    Raise(err::kPermissionDenied);
  }
  if (unlinkat(folder, entry.c_str(), 0) != 0) fail(errno);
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

// An empty file made under `path` only where no such name was: 0, or the
// errno of the refusal.
int MadeExclusively(const std::string& path) {
  const int descriptor =
      open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  if (descriptor < 0) return errno;
  close(descriptor);
  return 0;
}

}  // namespace

PosixFileServices::PosixFileServices(DriveMap drives)
    : PosixFileServices(std::move(drives), ProcessWorkingDirectory()) {}

PosixFileServices::PosixFileServices(DriveMap drives, const std::string& workingDirectory,
                                     std::chrono::nanoseconds recheck)
    : drives_(std::move(drives)), workingDirectory_(workingDirectory), held_(names_, recheck) {
  DriveMap::Location location;
  if (!workingDirectory.empty()) location = drives_.Locate(workingDirectory);
  currentDrive_ = location.drive;
  CurrentOf(location.drive) = std::move(location.directory);
}

std::vector<std::string>& PosixFileServices::CurrentOf(char drive) {
  return current_[static_cast<size_t>(DriveIndex(drive).value_or(2))];
}

bool PosixFileServices::ChangesUnseen(const std::string& path, dev_t device) {
  return names_.ChangesUnseenOn(device, path);
}

const std::string& PosixFileServices::CheckedRoot(char drive) {
  const std::string& root = drives_.HostRoot(drive);
  if (root.empty()) Raise(err::kDeviceUnavailable);
  // A watched root is known to be there: its removal would have been told.
  if (names_.IsWatched(root)) return root;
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

PosixFileServices::Place PosixFileServices::ResolveParsed(const DosPath& path) {
  const char drive = DriveOf(path);
  const std::string& root = CheckedRoot(drive);
  return Place{drive, names_.Resolve(root, CurrentOf(drive), path)};
}

PosixFileServices::Place PosixFileServices::Resolve(const std::string& dosPath) {
  return ResolveParsed(ParseDosPath(dosPath));
}

HeldFolder* PosixFileServices::HeldDirectory(std::string_view dosDirectory,
                                             std::chrono::steady_clock::time_point now) {
  return held_.Get(
      dosDirectory,
      [this](std::string_view text) -> std::optional<std::string> {
        try {
          return Resolve(std::string(text)).host.Full();
        } catch (const DosError&) {
          return std::nullopt;
        }
      },
      now);
}

std::optional<PosixFileServices::Spot> PosixFileServices::Locate(const std::string& dosPath) {
  const NameSplit split = SplitLastComponent(dosPath);
  if (!IsPlainName(split.name)) return std::nullopt;
  // The events come first: they may tell that the folder itself moved. One
  // reading of the clock serves both.
  const auto now = std::chrono::steady_clock::now();
  names_.TakeInEventsFor(split.name, now);
  HeldFolder* folder = HeldDirectory(split.directory, now);
  if (folder == nullptr) return std::nullopt;
  return Spot{*folder, std::string(split.name), SplitListedName(dosPath).has_value()};
}

std::optional<std::string> PosixFileServices::SpellingOf(const Spot& spot) {
  if (spot.exact) {
    // A watched listing is as current as the folder: no call needed.
    if (const auto held = names_.HeldHasExactly(spot.folder.hostPath, spot.name)) {
      return *held ? std::optional<std::string>(spot.name) : std::nullopt;
    }
    if (names_.HeldHasExactlyAt(spot.folder.hostPath, spot.folder.descriptor, spot.name,
                                spot.folder.changesUnseen)) {
      return spot.name;
    }
    return std::nullopt;
  }
  return names_.FindInHeld(spot.folder.hostPath, spot.folder.descriptor, spot.name,
                           spot.folder.changesUnseen);
}

std::optional<std::string> PosixFileServices::ExistingSpelling(const std::string& name) {
  try {
    if (auto spot = Locate(name)) {
      spot->exact = false;
      return SpellingOf(*spot);
    }
    DosPath path = ParseDosPath(name);
    path.lastListed = false;
    const Place place = ResolveParsed(path);
    struct stat info {};
    if (place.host.components.empty() || lstat(place.host.Full().c_str(), &info) != 0) {
      return std::nullopt;
    }
    return place.host.Name();
  } catch (const DosError&) {
    return std::nullopt;
  }
}

std::string PosixFileServices::ExactOrSpelling(const Spot& spot) {
  struct stat info {};
  if (fstatat(spot.folder.descriptor, spot.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    return spot.name;
  }
  return SpellingOf(spot).value_or(spot.name);
}

std::optional<std::string> PosixFileServices::StatEntry(const Spot& spot, struct stat& info,
                                                        int flags) {
  const int folder = spot.folder.descriptor;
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
  // A held folder removed or replaced since it was last looked at answers
  // "not there" for everything: the call is made again on the folder now at
  // its path.
  if ((hostErrno == ENOENT || hostErrno == ENOTDIR) && !held_.StillThere(spot.folder)) {
    throw FolderGone{};
  }
  Raise(ErrorNumberFor(hostErrno));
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
  const Place place = Resolve(mask.substr(0, start));
  FoundEntries entries = MatchingEntries(place.host.Full(), pattern, attributes, lengths);
  RememberListed(place.host.Full(), pattern, entries);
  return search_.Start(std::move(entries));
}

std::string PosixFileServices::FindNext() {
  return search_.Next();
}

bool PosixFileServices::Exists(const std::string& name) {
  try {
    if (const auto spot = Locate(name)) {
      const auto spelling = SpellingOf(*spot);
      struct stat info {};
      if (!spelling || fstatat(spot->folder.descriptor, spelling->c_str(), &info, 0) != 0) {
        return false;
      }
      if ((AttributeBitsOf(*spelling, info.st_mode) & (attr::kHidden | attr::kSystem)) != 0) {
        return false;
      }
      return !spot->folder.changesUnseen ||
             OpensOnServer(spot->folder.descriptor, spelling->c_str());
    }
    const Place place = Resolve(name);
    struct stat info {};
    if (stat(place.host.Full().c_str(), &info) != 0) return false;
    const int bits = AttributeBitsOf(place.host.Name(), info.st_mode);
    if ((bits & (attr::kHidden | attr::kSystem)) != 0) return false;
    return !ChangesUnseen(place.host.Full(), info.st_dev) ||
           OpensOnServer(AT_FDCWD, place.host.Full().c_str());
  } catch (const DosError&) {
    return false;
  }
}

int64_t PosixFileServices::FileSizeOnce(const std::string& name) {
  if (const auto spot = Locate(name)) {
    struct stat info {};
    if (!StatEntry(*spot, info, 0)) RaiseAt(*spot, errno);
    if (!S_ISREG(info.st_mode)) RaiseNotAFile(info.st_mode);
    return info.st_size;
  }
  const Place place = Resolve(name);
  const struct stat info = StatOrRaise(place.host);
  if (!S_ISREG(info.st_mode)) RaiseNotAFile(info.st_mode);
  return info.st_size;
}

std::unique_ptr<FileHandle> PosixFileServices::OpenReadOnce(const std::string& name) {
  if (const auto spot = Locate(name)) {
    // A listed name is the host's own spelling: it opens at the first try.
    int descriptor = OpenReadAt(spot->folder.descriptor, spot->name);
    if (descriptor < 0 && errno == ENOENT) {
      const auto spelling = SpellingOf(*spot);
      if (!spelling) RaiseAt(*spot, ENOENT);
      descriptor = OpenReadAt(spot->folder.descriptor, *spelling);
    }
    if (descriptor < 0) RaiseAt(*spot, errno);
    auto handle = AdoptForReading(descriptor);
    handle->MoveDataThrough(
        PipeFor(names_.FileSystemTypeOn(spot->folder.device, spot->folder.descriptor)));
    return handle;
  }
  const Place place = Resolve(name);
  const struct stat info = StatOrRaise(place.host);
  if (!S_ISREG(info.st_mode)) RaiseNotAFile(info.st_mode);
  const int descriptor =
      open(place.host.Full().c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) RaiseFor(errno, place.host);
  auto handle = AdoptRegularFile(descriptor, false);
  handle->MoveDataThrough(PipeFor(names_.FileSystemTypeOn(info.st_dev, descriptor)));
  return handle;
}

std::shared_ptr<SplicePipe> PosixFileServices::PipeFor(unsigned long fileSystemType) const {
  return CopiesThroughThePageCacheOnly(fileSystemType) ? pipe_ : nullptr;
}

std::unique_ptr<PendingFile> PosixFileServices::CreatePendingOnce(const std::string& name) {
  if (const auto spot = Locate(name)) {
    // The new file goes into the folder now at the path, never into one
    // that was moved or replaced since it was held.
    if (!held_.StillThere(spot->folder)) throw FolderGone{};
    // An existing entry keeps its spelling: the new file takes its place
    // rather than standing beside it as a twin in another case.
    const std::string entry = SpellingOf(*spot).value_or(spot->name);
    const FolderDescriptor* folder = spot->folder.open.get();
    const unsigned long type =
        names_.FileSystemTypeOn(spot->folder.device, spot->folder.descriptor);
    auto pending = std::make_unique<PosixPendingFile>(
        spot->folder.open, entry,
        [this, folder](bool committed, const std::string& given) {
          // Committed, the name is in the listing at once; refused, the
          // entry in the way may be new to it: the next question sees it.
          if (committed) {
            names_.Added(folder->HostPath(), given);
          } else {
            names_.Refresh();
          }
        },
        PosixPendingFile::Kind::PreferUnnamed, &refusedByDevice_[spot->folder.device],
        NewFilesSkipTheCache(type));
    pending->MoveDataThrough(PipeFor(type));
    return pending;
  }
  const Place place = Resolve(name);
  if (place.host.components.empty()) Raise(err::kBadFileName);
  const int folder = open(place.host.Parent().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    Raise(errno == ENOENT || errno == ENOTDIR ? err::kPathNotFound : ErrorNumberFor(errno));
  }
  auto held = std::make_shared<const FolderDescriptor>(folder, place.host.Parent());
  auto pending = std::make_unique<PosixPendingFile>(
      std::move(held), place.host.Name(), [this](bool, const std::string&) { names_.Refresh(); });
  pending->MoveDataThrough(PipeFor(FileSystemTypeAt(folder)));
  return pending;
}

FileAttributes PosixFileServices::GetAttributesOnce(const std::string& name) {
  if (const auto spot = Locate(name)) {
    const auto spelling = SpellingOf(*spot);
    if (!spelling) RaiseAt(*spot, ENOENT);
    const int folder = spot->folder.descriptor;
    struct stat info {};
    if (fstatat(folder, spelling->c_str(), &info, 0) == 0) {
      return FileAttributes{AttributeBitsOf(*spelling, info.st_mode),
                            static_cast<mode_t>(info.st_mode & 07777), true};
    }
    const int failure = errno;
    if (fstatat(folder, spelling->c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      return FileAttributes{AttributeBitsOf(*spelling, info.st_mode), 0, false};
    }
    RaiseAt(*spot, failure);
  }
  const Place place = Resolve(name);
  const std::string path = place.host.Full();
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    return FileAttributes{AttributeBitsOf(place.host.Name(), info.st_mode),
                          static_cast<mode_t>(info.st_mode & 07777), true};
  }
  const int failure = errno;
  // A link that leads nowhere is still an entry: a system one.
  if (lstat(path.c_str(), &info) == 0) {
    return FileAttributes{AttributeBitsOf(place.host.Name(), info.st_mode), 0, false};
  }
  RaiseFor(failure, place.host);
}

void PosixFileServices::SetAttributesOnce(const std::string& name,
                                          const FileAttributes& attributes) {
  const auto spot = Locate(name);
  const int folder = spot ? spot->folder.descriptor : AT_FDCWD;
  std::string entry;
  std::optional<Place> place;
  if (spot) {
    entry = SpellingOf(*spot).value_or(spot->name);
  } else {
    place = Resolve(name);
    entry = place->host.Full();
  }
  const auto fail = [&](int hostErrno) {
    if (place) RaiseFor(hostErrno, place->host);
    RaiseAt(*spot, hostErrno);
  };
  mode_t mode = 0;
  if (attributes.hasHostMode) {
    // The permission bits only: set-user-ID and set-group-ID would make a
    // copy run with the rights of whoever made it.
    mode = attributes.hostMode & 0777;
  } else {
    struct stat info {};
    if (fstatat(folder, entry.c_str(), &info, 0) != 0) fail(errno);
    mode = info.st_mode & 07777;
    if (attributes.dosBits & attr::kReadOnly) {
      mode &= static_cast<mode_t>(~0222);
    } else {
      mode |= S_IWUSR;
    }
  }
  if (fchmodat(folder, entry.c_str(), mode, 0) != 0) fail(errno);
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
    const auto spot = Locate(name);
    return spot && spot->exact && spot->folder.hostPath == listed_.folder &&
           MaskMatches(listed_.mask, spot->name) && listed_.maybeLinks.count(spot->name) == 0;
  } catch (const DosError&) {
    return false;
  }
}

bool PosixFileServices::IsSymbolicLink(const std::string& name) {
  try {
    struct stat info {};
    if (const auto spot = Locate(name)) {
      return StatEntry(*spot, info, AT_SYMLINK_NOFOLLOW) && S_ISLNK(info.st_mode);
    }
    return lstat(Resolve(name).host.Full().c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  } catch (const DosError&) {
    return false;
  }
}

// A read-only file cannot be deleted, as on DOS: its attributes must be
// cleared first. Linux itself would unlink it, even one the user protected.
void PosixFileServices::DeleteFileOnce(const std::string& name) {
  const auto spot = Locate(name);
  if (!spot) {
    const Place place = Resolve(name);
    DeleteEntry(AT_FDCWD, place.host.Full(), [&](int failure) { RaiseFor(failure, place.host); });
    names_.Refresh();
    return;
  }
  const std::string entry = ExactOrSpelling(*spot);
  DeleteEntry(spot->folder.descriptor, entry, [&](int failure) { RaiseAt(*spot, failure); });
  names_.Removed(spot->folder.hostPath, entry);
}

void PosixFileServices::RenameOverOnce(const std::string& from, const std::string& to,
                                       ReplaceRule rule) {
  const auto a = Locate(from);
  const auto b = a ? Locate(to) : std::nullopt;
  if (!a || !b) {
    const DosPath source = ParseDosPath(from);
    const DosPath target = ParseDosPath(to);
    if (DriveOf(source) != DriveOf(target)) Raise(err::kRenameAcrossDisks);
    const Place one = ResolveParsed(source);
    const Place two = ResolveParsed(target);
    RenameByRule(AT_FDCWD, one.host.Full(), AT_FDCWD, two.host.Full(), rule, [&](int failure) {
      names_.Refresh();
      RaiseRenameError(failure, one.host, two.host);
    });
    names_.Refresh();
    return;
  }
  // Both folders were found, so both paths are well formed: the drive is
  // the letter before ":", or the current one.
  if (DriveLetterOf(from) != DriveLetterOf(to)) Raise(err::kRenameAcrossDisks);
  // The target keeps an existing entry's spelling, so the rename is refused
  // for it as for the name itself.
  const std::string newName = SpellingOf(*b).value_or(b->name);
  const auto fail = [&](int failure) {
    if ((failure == ENOENT || failure == ENOTDIR) && !held_.StillThere(a->folder)) {
      throw FolderGone{};
    }
    // An entry in the way may be new to the listings: the next question
    // about it must see it.
    names_.Refresh();
    RaiseAt(*b, failure);
  };
  std::string oldName = a->name;
  const auto tryRename = [&](int failure) {
    if (failure != ENOENT) fail(failure);
    const auto spelling = SpellingOf(*a);
    if (!spelling || *spelling == a->name) fail(failure);
    oldName = *spelling;
    RenameByRule(a->folder.descriptor, oldName, b->folder.descriptor, newName, rule, fail,
                 &refusedByDevice_[b->folder.device]);
  };
  RenameByRule(a->folder.descriptor, oldName, b->folder.descriptor, newName, rule, tryRename,
               &refusedByDevice_[b->folder.device]);
  names_.Removed(a->folder.hostPath, oldName);
  names_.Added(b->folder.hostPath, newName);
}

int64_t PosixFileServices::FileSize(const std::string& name) {
  return Retried([&] { return FileSizeOnce(name); });
}

std::unique_ptr<FileHandle> PosixFileServices::OpenRead(const std::string& name) {
  return Retried([&] { return OpenReadOnce(name); });
}

FileAttributes PosixFileServices::GetAttributes(const std::string& name) {
  return Retried([&] { return GetAttributesOnce(name); });
}

void PosixFileServices::SetAttributes(const std::string& name, const FileAttributes& attributes) {
  return Retried([&] { return SetAttributesOnce(name, attributes); });
}

void PosixFileServices::DeleteFile(const std::string& name) {
  return Retried([&] { return DeleteFileOnce(name); });
}

void PosixFileServices::RenameFile(const std::string& from, const std::string& to) {
  return Retried([&] { return RenameOverOnce(from, to, ReplaceRule::Nothing); });
}

void PosixFileServices::RenameOver(const std::string& from, const std::string& to,
                                   ReplaceRule rule) {
  return Retried([&] { return RenameOverOnce(from, to, rule); });
}

std::unique_ptr<PendingFile> PosixFileServices::CreatePending(const std::string& name) {
  return Retried([&] { return CreatePendingOnce(name); });
}

void PosixFileServices::MakeDirectory(const std::string& path) {
  const Place place = Resolve(path);
  if (mkdir(place.host.Full().c_str(), 0777) == 0) {
    names_.Refresh();
    return;
  }
  Raise(errno == ENOENT ? err::kPathNotFound : ErrorNumberFor(errno));
}

void PosixFileServices::RemoveDirectory(const std::string& path) {
  const Place place = Resolve(path);
  // rmdir removes only an empty directory: one that holds anything stays.
  const int failure = rmdir(place.host.Full().c_str()) == 0 ? 0 : errno;
  names_.Refresh();
  held_.ForgetAll();
  if (failure == 0) return;
  Raise(failure == ENOTEMPTY || failure == EEXIST ? err::kPermissionDenied
                                                  : ErrorNumberFor(failure));
}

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

std::string PosixFileServices::ChangeMedium(const std::string& drive) {
  (void)drive;
  // The user swapped what the drive's folder holds: every folder held open
  // may now be one that is gone, so each is found again at its path.
  held_.ForgetAll();
  names_.Refresh();
  return {};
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
    // The folder a copy writes to is held: its descriptor is asked.
    if (HeldFolder* folder = justLetter ? nullptr : HeldDirectory(path)) {
      struct statvfs info {};
      if (fstatvfs(folder->descriptor, &info) != 0) return 0;
      return SaturatingProduct(info.f_bavail, info.f_frsize);
    }
    const Place place = Resolve(justLetter ? path + ":" : path);
    const auto nearest = NearestExisting(place.host);
    struct statvfs info {};
    if (!nearest || statvfs(nearest->c_str(), &info) != 0) return 0;
    return SaturatingProduct(info.f_bavail, info.f_frsize);
  } catch (const DosError&) {
    return 0;
  }
}

bool PosixFileServices::CanSyncFileSystem(const std::string& name) {
  try {
    const auto spot = Locate(name);
    return spot && !spot->folder.changesUnseen;
  } catch (const DosError&) {
    return false;
  }
}

void PosixFileServices::SyncFileSystem(const std::string& name) {
  const auto spot = Locate(name);
  if (!spot) throw DosError(err::kPathNotFound);
  if (syncfs(spot->folder.descriptor) != 0) RaiseHostError(errno);
}

bool PosixFileServices::SameEntry(const std::string& a, const std::string& b) {
  try {
    const auto second = Locate(b);
    // A missing second name, the most common case, is known from the
    // listing without a call, and without looking the first one up.
    const auto spelling = second ? SpellingOf(*second) : std::nullopt;
    if (second && !spelling) return false;
    const auto first = second ? Locate(a) : std::nullopt;
    if (first && second) {
      struct stat infoTwo {};
      struct stat infoOne {};
      if (fstatat(second->folder.descriptor, spelling->c_str(), &infoTwo, 0) != 0) return false;
      const std::string one = ExactOrSpelling(*first);
      if (fstatat(first->folder.descriptor, one.c_str(), &infoOne, 0) != 0) return false;
      return SameIdentity(first->folder.hostPath + "/" + one, infoOne,
                          second->folder.hostPath + "/" + *spelling, infoTwo);
    }
    // The second name is most often a new target: when it is not there,
    // the first need not be looked up at all.
    const std::string pathTwo = Resolve(b).host.Full();
    struct stat two {};
    if (stat(pathTwo.c_str(), &two) != 0) return false;
    const std::string pathOne = Resolve(a).host.Full();
    struct stat one {};
    return stat(pathOne.c_str(), &one) == 0 && SameIdentity(pathOne, one, pathTwo, two);
  } catch (const DosError&) {
    return false;
  }
}

bool PosixFileServices::SameIdentity(const std::string& a, const struct stat& one,
                                     const std::string& b, const struct stat& two) {
  if (one.st_dev == two.st_dev) return one.st_ino == two.st_ino;
  // Two mounts of one share give one file two identities. Only where both
  // sides change unseen can that be; there the folders are compared on the
  // server, and a file is the same when it has the same name in one folder.
  const bool folders = S_ISDIR(one.st_mode) && S_ISDIR(two.st_mode);
  const bool files = S_ISREG(one.st_mode) && S_ISREG(two.st_mode);
  if (!(folders || files) || !ChangesUnseen(a, one.st_dev) || !ChangesUnseen(b, two.st_dev)) {
    return false;
  }
  if (files && (one.st_size != two.st_size || BaseName(a) != BaseName(b))) return false;
  return folders ? OneFolderOnServer(a, b, false)
                 : OneFolderOnServer(ParentOf(a), ParentOf(b), false);
}

bool PosixFileServices::MayBeOneFile(const std::string& source, const std::string& target) {
  try {
    const auto two = Locate(target);
    const auto one = two ? Locate(source) : std::nullopt;
    if (one && two) {
      return MayBeOneFileIn(
          {one->folder.hostPath, one->folder.device, one->folder.changesUnseen}, one->name,
          {two->folder.hostPath, two->folder.device, two->folder.changesUnseen}, two->name);
    }
    // Folders not held: looked at by their paths.
    const HostPath hostTwo = Resolve(target).host;
    const HostPath hostOne = Resolve(source).host;
    const std::string folderTwo = hostTwo.Parent();
    const std::string folderOne = hostOne.Parent();
    struct stat infoTwo {};
    struct stat infoOne {};
    // A folder that is not there any more: nothing tells the two apart.
    if (stat(folderTwo.c_str(), &infoTwo) != 0 || stat(folderOne.c_str(), &infoOne) != 0) {
      return true;
    }
    return MayBeOneFileIn(
        {folderOne, infoOne.st_dev, ChangesUnseen(folderOne, infoOne.st_dev)}, hostOne.Name(),
        {folderTwo, infoTwo.st_dev, ChangesUnseen(folderTwo, infoTwo.st_dev)}, hostTwo.Name());
  } catch (const DosError&) {
    return true;
  }
}

bool PosixFileServices::MayBeOneFileIn(const FolderSeen& one, const std::string& nameOne,
                                       const FolderSeen& two, const std::string& nameTwo) {
  // One mount, or a local side: the identities compared before the copy
  // were exact.
  if (!one.changesUnseen || !two.changesUnseen || one.device == two.device) return false;
  // Two names in one folder are two files, unless the server folds case.
  if (!SameNameIgnoringCase(nameOne, nameTwo)) return false;
  return OneFolderOnServer(one.hostPath, two.hostPath, true);
}

bool PosixFileServices::OneFolderOnServer(const std::string& a, const std::string& b,
                                          bool whenUnknown) {
  const std::string key = a + '\0' + b;
  auto known = oneFolderOnServer_.find(key);
  if (known == oneFolderOnServer_.end()) {
    known = oneFolderOnServer_.emplace(key, AskServerAboutFolders(a, b)).first;
  }
  return known->second == OnServer::Unknown ? whenUnknown : known->second == OnServer::One;
}

// A probe made in one folder is made again, exclusively, in the other: only
// the server decides an exclusive create, whatever the clients have cached,
// so it fails there exactly when both are one folder. A folder that takes
// no new name (read-only) is looked into instead: it takes no delete either.
PosixFileServices::OnServer PosixFileServices::AskServerAboutFolders(const std::string& a,
                                                                     const std::string& b) {
  const std::string name =
      ".qv-probe-" + std::to_string(getpid()) + "-" + std::to_string(++probes_);
  const std::string inTwo = b + "/" + name;
  const std::string inOne = a + "/" + name;
  if (MadeExclusively(inTwo) != 0) return OnServer::Unknown;
  OnServer answer = OnServer::Unknown;
  switch (MadeExclusively(inOne)) {
    case 0:
      unlink(inOne.c_str());
      answer = OnServer::Two;
      break;
    case EEXIST:
      answer = OnServer::One;
      break;
    case EACCES:
    case EPERM:
    case EROFS: {
      struct stat info {};
      answer = lstat(inOne.c_str(), &info) == 0 ? OnServer::One : OnServer::Two;
      break;
    }
    default:
      break;
  }
  unlink(inTwo.c_str());
  return answer;
}

std::string PosixFileServices::AbsoluteHostPath(const std::string& hostPath) const {
  const std::string whole =
      !hostPath.empty() && hostPath.front() == '/' ? hostPath : workingDirectory_ + "/" + hostPath;
  std::vector<std::string> kept;
  size_t start = 0;
  while (start <= whole.size()) {
    const size_t slash = std::min(whole.find('/', start), whole.size());
    const std::string part = whole.substr(start, slash - start);
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (!part.empty() && part != ".") {
      kept.push_back(part);
    }
    start = slash + 1;
  }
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
    const Place place = Resolve(name);
    return DeleteRefusalIn(place.host.Parent(), place.host.Name());
  } catch (const DosError&) {
    return 0;
  }
}

std::optional<FileState> PosixFileServices::StateOf(const std::string& name) {
  try {
    struct stat info {};
    bool found = false;
    if (const auto spot = Locate(name)) {
      const auto spelling = SpellingOf(*spot);
      found = spelling && fstatat(spot->folder.descriptor, spelling->c_str(), &info, 0) == 0;
    } else {
      found = stat(Resolve(name).host.Full().c_str(), &info) == 0;
    }
    if (!found) return std::nullopt;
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
