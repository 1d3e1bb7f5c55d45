#pragma once
// A new target file on the host: unnamed in its folder (O_TMPFILE) where the
// file system allows it, else under a hidden temporary name there; linked or
// renamed to its name on Commit. Works on the folder's descriptor and bare
// names, so a rename of the folder meanwhile cannot send it elsewhere.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/fs/file_services.h"
#include "platform/hostfs/held_folders.h"
#include "platform/hostfs/posix_file_handle.h"
#include "platform/hostfs/refused_calls.h"
#include "platform/process/signal_cleanup.h"

namespace qv {

// 0 when `rule` lets the entry `name` of the folder `directoryFd` go (or
// there is none); EEXIST for an entry it keeps, EACCES for a read-only file
// under WritableFile. `directoryFd` may be AT_FDCWD with a full path.
int ReplaceRefusal(int directoryFd, const std::string& name, ReplaceRule rule);

// Renames `fromName` in `fromFd` to `toName` in `toFd` as `rule` allows:
// never over an entry with Nothing (even where the file system cannot refuse
// it for us: the check then comes just before the rename), else in one step
// over what it lets go. 0, or the errno of the failure (EEXIST and EACCES for
// a refusal of the rule). `refused`, when given, remembers what the file
// system refused, so that later calls go straight to what it takes.
int RenameAt(int fromFd, const std::string& fromName, int toFd, const std::string& toName,
             ReplaceRule rule, RefusedCalls* refused = nullptr);

class PosixPendingFile : public PendingFile {
 public:
  enum class Kind {
    PreferUnnamed,  // unnamed where the file system allows it
    Named,          // always a hidden temporary name (as where it does not)
  };
  // Hears true and the name once the file has its name, false when a commit
  // was refused for an entry in the way.
  using Told = std::function<void(bool committed, const std::string& name)>;
  // Creates the file for the entry `name` in the folder `held` has open
  // (held with it, so the descriptor stays open while the file needs it). `refused` (kept by the
  // caller, for the folder's file system) remembers what that file system
  // refused. `pastTheCache`: a file under a hidden temporary name is written
  // with O_DIRECT where the file system takes it (FUSE).
  // Raises the folder's errors.
  PosixPendingFile(std::shared_ptr<const FolderDescriptor> held, const std::string& name,
                   Told told = {}, Kind kind = Kind::PreferUnnamed, RefusedCalls* refused = nullptr,
                   bool pastTheCache = false);
  ~PosixPendingFile() override;
  PosixPendingFile(const PosixPendingFile&) = delete;
  PosixPendingFile& operator=(const PosixPendingFile&) = delete;

  FileHandle& Handle() override;
  // Large copies into the file may go through `pipe` (SplicePipe).
  void MoveDataThrough(std::shared_ptr<SplicePipe> pipe);
  void Commit(ReplaceRule rule) override;
  void Discard() override;

  // The hidden temporary name, empty while the file has none (for tests).
  const std::string& TemporaryName() const { return temporary_; }

 private:
  bool CreateUnnamed();
  void CreateNamed();
  // Links the unnamed file under `name`; false when the name is taken.
  bool LinkUnnamed(const std::string& name);
  void GiveTemporaryName();
  void ForgetTemporary();
  void CloseHandle();
  void CloseLinked();
  void Create(Kind kind);
  void Finished();
  [[noreturn]] void Refused(int hostErrno);

  std::shared_ptr<const FolderDescriptor> directory_;
  int directoryFd_ = -1;  // the one `directory_` holds
  std::string name_;
  std::unique_ptr<PosixFileHandle> handle_;
  int fileFd_ = -1;  // the handle's descriptor, for linking the unnamed file
  bool unnamed_ = false;
  std::string temporary_;
  std::optional<TemporaryNameGuard> cleanup_;
  bool finished_ = false;  // committed or discarded
  Told told_;
  RefusedCalls* refused_ = nullptr;
  bool pastTheCache_ = false;
};

}  // namespace qv
