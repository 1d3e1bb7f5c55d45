#include "platform/hostfs/posix_pending_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "platform/fs/dos_error.h"
#include "platform/hostfs/host_errors.h"
#include "platform/hostfs/posix_file_handle.h"

namespace qv {
namespace {

// A file system that cannot hold an unnamed file answers one of these (an
// old kernel EISDIR); every other failure is the folder's own.
bool UnnamedUnsupported(int hostErrno) {
  return hostErrno == EOPNOTSUPP || hostErrno == EISDIR || hostErrno == EINVAL ||
         hostErrno == ENOSYS;
}

// Where renameat2 cannot refuse to replace, or link is not to be had.
bool CallUnsupported(int hostErrno) {
  return hostErrno == EINVAL || hostErrno == ENOSYS || hostErrno == EOPNOTSUPP;
}

// A name no listing shows, unlikely to be taken: a dot and random hex.
std::string RandomHiddenName() {
  unsigned char bytes[8] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // No random bytes: the clock and the process make a name that a retry
    // after EEXIST varies enough.
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const uint64_t mix = static_cast<uint64_t>(now.tv_nsec) * 2654435761u ^
                         static_cast<uint64_t>(getpid()) << 32 ^ static_cast<uint64_t>(now.tv_sec);
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(mix >> (i * 8));
  }
  static const char kHex[] = "0123456789abcdef";
  std::string name = ".qv-";
  for (unsigned char byte : bytes) {
    name += kHex[byte >> 4];
    name += kHex[byte & 15];
  }
  return name + ".tmp";
}

// The new file's identity and mode, read while they are fresh: on a network
// share the create's own answer serves this look, where one after the first
// write is a round trip. Without them the handle asks when needed.
std::unique_ptr<PosixFileHandle> MadeHandle(int fd) {
  struct stat made {};
  if (fstat(fd, &made) != 0) return std::make_unique<PosixFileHandle>(fd, true);
  return std::make_unique<PosixFileHandle>(fd, PosixFileHandle::Made{made});
}

std::string ProcPathOf(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

int ReplaceRefusal(int directoryFd, const std::string& name, ReplaceRule rule) {
  struct stat info {};
  if (fstatat(directoryFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  switch (rule) {
    case ReplaceRule::Nothing:
      return EEXIST;
    case ReplaceRule::WritableFile:
      if (!S_ISREG(info.st_mode)) return EEXIST;
      return (info.st_mode & S_IWUSR) ? 0 : EACCES;
    case ReplaceRule::AnyFile:
      return 0;
  }
  return EEXIST;
}

int RenameAt(int fromFd, const std::string& fromName, int toFd, const std::string& toName,
             ReplaceRule rule, RefusedCalls* refused) {
  const char* from = fromName.c_str();
  const char* to = toName.c_str();
  if (rule != ReplaceRule::Nothing) {
    if (const int refusal = ReplaceRefusal(toFd, toName, rule)) return refusal;
    return renameat(fromFd, from, toFd, to) == 0 ? 0 : errno;
  }
  if (refused == nullptr || !refused->exclusiveRename) {
    if (renameat2(fromFd, from, toFd, to, RENAME_NOREPLACE) == 0) return 0;
    if (!CallUnsupported(errno)) return errno;
  }
  // A new link cannot replace either; it works for files only. A file's
  // rename refused as invalid, where its link works, was the flag's refusal
  // (a folder's can be its own: into itself).
  if (linkat(fromFd, from, toFd, to, 0) == 0) {
    if (refused != nullptr) refused->exclusiveRename = true;
    unlinkat(fromFd, from, 0);
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  if (const int refusal = ReplaceRefusal(toFd, toName, ReplaceRule::Nothing)) return refusal;
  return renameat(fromFd, from, toFd, to) == 0 ? 0 : errno;
}

PosixPendingFile::PosixPendingFile(std::shared_ptr<const FolderDescriptor> held,
                                   const std::string& name, Told told, Kind kind,
                                   RefusedCalls* refused, bool pastTheCache)
    : directory_(std::move(held)),
      directoryFd_(directory_->Get()),
      name_(name),
      told_(std::move(told)),
      refused_(refused),
      pastTheCache_(pastTheCache) {
  Create(kind);
}

FileHandle& PosixPendingFile::Handle() {
  return *handle_;
}

void PosixPendingFile::MoveDataThrough(std::shared_ptr<SplicePipe> pipe) {
  handle_->MoveDataThrough(std::move(pipe));
}

void PosixPendingFile::Create(Kind kind) {
  if (kind == Kind::Named || !CreateUnnamed()) CreateNamed();
}

void PosixPendingFile::Finished() {
  finished_ = true;
  ForgetTemporary();
  if (told_) told_(true, name_);
}

void PosixPendingFile::Refused(int hostErrno) {
  if (told_) told_(false, name_);
  RaiseHostError(hostErrno);
}

PosixPendingFile::~PosixPendingFile() {
  Discard();
}

bool PosixPendingFile::CreateUnnamed() {
  // Linking the file later goes through /proc; without it, a name is needed.
  // Whether it is there does not change during a run: asked once.
  static const bool procThere = access("/proc/self/fd", X_OK) == 0;
  if (!procThere) return false;
  // Plain rw for everyone less the umask; the copy sets its permissions later.
  const int fd = openat(directoryFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (UnnamedUnsupported(errno)) return false;
    RaiseHostError(errno);
  }
  fileFd_ = fd;
  handle_ = MadeHandle(fd);
  unnamed_ = true;
  return true;
}

void PosixPendingFile::CreateNamed() {
  for (int attempt = 0;; ++attempt) {
    const std::string name = RandomHiddenName();
    // Registered before it exists: a signal just after the create still
    // finds it to remove.
    cleanup_.emplace(directoryFd_, name);
    const int fd = openat(directoryFd_, name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
      const int failure = errno;
      // The name may be another's: it must not be removed for us.
      cleanup_.reset();
      if (failure == EEXIST && attempt < 16) continue;
      RaiseHostError(failure);
    }
    temporary_ = name;
    // Where the file system refuses it, the writes go through the cache.
    if (pastTheCache_) fcntl(fd, F_SETFL, O_DIRECT);
    fileFd_ = fd;
    handle_ = MadeHandle(fd);
    return;
  }
}

// Straight from the descriptor where the process may (CAP_DAC_READ_SEARCH,
// root), which spares the look-up of its /proc name; through /proc otherwise.
bool PosixPendingFile::LinkUnnamed(const std::string& name) {
  if (linkat(fileFd_, "", directoryFd_, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno == EEXIST) return false;
  if (linkat(AT_FDCWD, ProcPathOf(fileFd_).c_str(), directoryFd_, name.c_str(),
             AT_SYMLINK_FOLLOW) == 0) {
    return true;
  }
  if (errno == EEXIST) return false;
  RaiseHostError(errno);
}

void PosixPendingFile::GiveTemporaryName() {
  for (int attempt = 0;; ++attempt) {
    const std::string name = RandomHiddenName();
    cleanup_.emplace(directoryFd_, name);
    if (LinkUnnamed(name)) {
      temporary_ = name;
      unnamed_ = false;
      return;
    }
    cleanup_.reset();
    if (attempt >= 16) throw DosError(err::kFileExists);
  }
}

void PosixPendingFile::ForgetTemporary() {
  temporary_.clear();
  cleanup_.reset();
}

// The name is ours alone (made by an exclusive link): when the close reports
// that data did not reach the disk, the name goes again.
void PosixPendingFile::CloseLinked() {
  try {
    handle_->Close();
  } catch (const DosError&) {
    unlinkat(directoryFd_, name_.c_str(), 0);
    throw;
  }
}

void PosixPendingFile::CloseHandle() {
  try {
    handle_->Close();
  } catch (const DosError&) {
    Discard();
    throw;
  }
}

void PosixPendingFile::Commit(ReplaceRule rule) {
  if (finished_) return;
  if (unnamed_) {
    // The link itself refuses a taken name, so only a rule that may
    // replace needs a look first.
    if (rule != ReplaceRule::Nothing) {
      if (const int refusal = ReplaceRefusal(directoryFd_, name_, rule)) Refused(refusal);
    }
    // Nothing there: the name is the file's in one link, exclusively.
    if (LinkUnnamed(name_)) {
      Finished();
      CloseLinked();
      return;
    }
    if (rule == ReplaceRule::Nothing) Refused(EEXIST);
    // An entry to replace: the file takes a hidden name first, then the
    // entry's place in one rename.
    GiveTemporaryName();
  }
  if (handle_->Native() >= 0) CloseHandle();
  const int failure = RenameAt(directoryFd_, temporary_, directoryFd_, name_, rule, refused_);
  if (failure == EEXIST || failure == EACCES) Refused(failure);
  if (failure != 0) {
    Discard();
    RaiseHostError(failure);
  }
  Finished();
}

void PosixPendingFile::Discard() {
  if (finished_) return;
  if (!temporary_.empty()) unlinkat(directoryFd_, temporary_.c_str(), 0);
  ForgetTemporary();
  if (handle_) {
    try {
      handle_->Close();
    } catch (const DosError&) {
    }
  }
  finished_ = true;
}

}  // namespace qv
