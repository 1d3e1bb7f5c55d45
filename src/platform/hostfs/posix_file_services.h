#pragma once
// The file services over the host file system, through a drive mapping.

#include <sys/stat.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/fs/dos_error.h"
#include "platform/fs/file_services.h"
#include "platform/hostfs/directory_search.h"
#include "platform/hostfs/drive_map.h"
#include "platform/hostfs/folder_listings.h"
#include "platform/hostfs/held_folders.h"
#include "platform/hostfs/host_paths.h"
#include "platform/hostfs/refused_calls.h"
#include "platform/hostfs/splice_pipe.h"

namespace qv {

// Every call on an entry is a call on a folder's descriptor and the entry's
// bare name. What the services learnt of a folder (its descriptor, its
// listing) holds for one copy pass; a step that writes into a folder first
// makes sure the folder's path still leads to it.
class PosixFileServices : public FileServices {
 public:
  // The current drive and its directory come from the process's working
  // directory.
  explicit PosixFileServices(DriveMap drives);
  // As if the process worked in `workingDirectory` (a host path).
  PosixFileServices(DriveMap drives, const std::string& workingDirectory);

  std::string FindFirst(const std::string& mask, int attributes) override;
  std::string FindFirstNamesOnly(const std::string& mask, int attributes) override;
  std::string FindNext() override;
  int64_t FoundSize() override { return search_.LastLength(); }
  bool Exists(const std::string& name) override;
  int64_t FileSize(const std::string& name) override;
  std::unique_ptr<FileHandle> OpenRead(const std::string& name) override;
  std::unique_ptr<PendingFile> CreatePending(const std::string& name) override;
  FileAttributes GetAttributes(const std::string& name) override;
  void SetAttributes(const std::string& name, const FileAttributes& attributes) override;
  bool IsSymbolicLink(const std::string& name) override;
  bool ListedAsNoLink(const std::string& name) override;
  void DeleteFile(const std::string& name) override;
  void RenameFile(const std::string& from, const std::string& to) override;
  void RenameOver(const std::string& from, const std::string& to, ReplaceRule rule) override;
  void MakeDirectory(const std::string& path) override;
  void RemoveDirectory(const std::string& path) override;
  void ChangeDirectory(const std::string& path) override;
  std::string CurrentDirectory(const std::string& drive) override;
  uint64_t FreeBytes(const std::string& path) override;
  // A local file system: one syncfs. A network share or FUSE is not synced as
  // a whole by it, so each file is synced as it is written.
  bool CanSyncFileSystem(const std::string& name) override;
  void SyncFileSystem(const std::string& name) override;
  bool SameEntry(const std::string& a, const std::string& b) override;
  bool FolderLiesIn(const std::string& inner, const std::string& outer) override;
  // Asked only of two names alike but for letter case, on two mounts of
  // shares: their folders are compared on the server.
  bool MayBeOneFile(const std::string& source, const std::string& target) override;
  void StartPass() override;
  // Lets go of every folder held: the user may unmount the medium.
  void PrepareMediumChange(const std::string& drive) override;
  std::string ChangeMedium(const std::string& drive) override;
  HostEntry HostEntryAt(const std::string& hostPath) override;
  std::string DosPathOfHost(const std::string& hostPath) override;
  std::optional<std::string> ExistingSpelling(const std::string& name) override;
  std::optional<FileIdentity> Identity(const std::string& name) override;
  std::optional<FileState> StateOf(const std::string& name) override;
  int DeleteRefusal(const std::string& name) override;
  bool FitsAfterDeleting(const std::string& old, int64_t length) override;
  int64_t TimeStep(const std::string& name) override;

 private:
  struct Place {
    char drive;
    HostPath host;
  };
  // Raises 68 for a letter that is not mapped, 71 when the mapped directory
  // is missing, 64 for a name no host can hold.
  Place Resolve(const std::string& dosPath);
  Place ResolveParsed(const DosPath& path);
  // An entry: the folder that holds it and its bare name as asked.
  struct Spot {
    // Kept while the call needs it, whatever the services let go of.
    HeldFolders::Held folder;
    std::string name;
    // A listed name: the entry spelled exactly so, never another spelling.
    bool exact = false;
    std::string dosDirectory;  // the text the folder is held under
  };
  enum class Use { Read, Write };
  // The folder of a name's directory part, held open, and its last
  // component; for a name without one of its own ("C:", ".."), the folder
  // holding the entry it resolves to. Raises 76 when the folder is not
  // there. For a write the folder is the one now at the path.
  Spot Locate(const std::string& dosPath, Use use = Use::Read);
  HeldFolders::Resolver Resolver();
  // The spelling the folder's listing holds for the entry, exact first,
  // confirmed; nothing when the listing holds none (a name another program
  // made during the pass is met by the exclusive create or rename). For a
  // listed name, that spelling only, asked of the file system.
  std::optional<std::string> SpellingOf(const Spot& spot);
  // The same, or `name` itself for a new entry: where a target goes.
  std::string TargetSpelling(const Spot& spot);
  // For a call on an existing entry: the exact spelling asked of the file
  // system first, then the listing's.
  std::optional<std::string> EntrySpelling(const Spot& spot);
  // fstatat of the entry, exact spelling first; the name it was found under,
  // or nothing (errno tells why).
  std::optional<std::string> StatEntry(const Spot& spot, struct stat& info, int flags);
  // Raises the error of a failed call on an entry: a missing entry is 53
  // while its folder still stands at its path, else 76.
  [[noreturn]] void RaiseAt(const Spot& spot, int hostErrno);
  char DriveOf(const DosPath& path) const { return path.drive ? path.drive : currentDrive_; }
  // The same for a well-formed path's text, unparsed.
  char DriveLetterOf(std::string_view text) const {
    if (text.size() < 2 || text[1] != ':') return currentDrive_;
    return text[0] >= 'a' && text[0] <= 'z' ? static_cast<char>(text[0] - 'a' + 'A') : text[0];
  }
  const std::string& CheckedRoot(char drive);
  std::vector<std::string>& CurrentOf(char drive);
  // The statfs f_type on a device, asked once per device: on a share each
  // statfs is a round trip to the server.
  unsigned long FileSystemTypeOn(dev_t device, int descriptor);
  unsigned long FileSystemTypeOn(dev_t device, const std::string& path);
  // Whether the file system of `path` (on `device`) is a share's.
  bool OnShare(const std::string& path, dev_t device);
  // One file or folder, by device and inode, or seen through two mounts of
  // one share.
  bool SameIdentity(const std::string& a, const struct stat& one, const std::string& b,
                    const struct stat& two);
  // Whether the mount table shows the folders at `a` and `b` (on those
  // devices) as one folder of one share.
  bool OneFolderByMounts(const std::string& a, dev_t deviceA, const std::string& b, dev_t deviceB);
  // Two folders on shares: one folder on the server, seen through two
  // mounts? Unknown where the server could not be asked.
  enum class OnServer { One, Two, Unknown };
  OnServer AskServerAboutFolders(const HeldFolder& source, const HeldFolder& target);

  // Absolute, with "." and ".." taken away as written.
  std::string AbsoluteHostPath(const std::string& hostPath) const;

  DriveMap drives_;
  std::string workingDirectory_;
  char currentDrive_ = 'C';
  std::array<std::vector<std::string>, 26> current_;
  FolderListings listings_;
  std::unordered_map<dev_t, unsigned long> typeByDevice_;
  HeldFolders held_;
  DirectorySearch search_;
  // What the last search listed: its folder and mask, and the names it
  // could not tell from a symbolic link (few, usually none).
  struct Listed {
    std::string folder;
    std::string mask;
    std::unordered_set<std::string> maybeLinks;
  } listed_;
  void RememberListed(const std::string& hostFolder, const std::string& mask,
                      const FoundEntries& entries);
  // FindFirst, with the regular files' lengths or without them.
  std::string StartSearch(const std::string& mask, int attributes, bool lengths);
  // What each file system refused so far (its nodes stay put: pending files
  // hold pointers into it).
  std::unordered_map<dev_t, RefusedCalls> refusedByDevice_;
  // Through which large copies go between files that both hold it.
  std::shared_ptr<SplicePipe> pipe_ = std::make_shared<SplicePipe>();
  // The pipe for a file on a file system of this type, where it suits; else
  // none.
  std::shared_ptr<SplicePipe> PipeFor(unsigned long fileSystemType) const;
  // Pairs of folders on shares, by their two host paths, that the server
  // was asked about this pass.
  std::unordered_map<std::string, OnServer> oneFolderOnServer_;
  // Names the probes of those questions, never twice in a run.
  uint64_t probes_ = 0;
};

}  // namespace qv
