#pragma once
// The DOS file services the program calls, over the host file system. Names
// are DOS paths: a drive letter and ":", "\" separators. A failing operation
// raises DosError with the program's error number.

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace qv {

// DOS attribute bits.
namespace attr {
inline constexpr int kReadOnly = 1;
inline constexpr int kHidden = 2;
inline constexpr int kSystem = 4;
inline constexpr int kDirectory = 16;
inline constexpr int kArchive = 32;
}  // namespace attr

// Host permission bits (read, write, execute for owner, group and others),
// as a POSIX host keeps them in a PermissionMode.
using PermissionMode = uint32_t;

// A file's attributes: the DOS bits, and the host permission bits that a copy
// carries over.
struct FileAttributes {
  int dosBits = 0;
  PermissionMode hostMode = 0;
  bool hasHostMode = false;
  // What SetAttributes(name, 0) means: every DOS bit cleared.
  static FileAttributes Cleared() { return FileAttributes{}; }
};

// Modification time to full precision.
struct FileTime {
  int64_t seconds = 0;
  long nanoseconds = 0;
  bool operator==(const FileTime&) const = default;
};

// What lies at a host path.
enum class HostEntry { Missing, Directory, Other };
// What tells one file from every other on its host, whatever its name.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  auto operator<=>(const FileIdentity&) const = default;
};
// Which file a name led to and how it stood: a move keeps what the copy's
// open saw of its source and deletes the source only while it still stands
// so (a file rewritten, grown, shrunk or replaced since differs).
struct FileState {
  FileIdentity identity;
  int64_t length = 0;
  FileTime modified;
  FileTime changed;  // the status change time: any write or attribute change
  bool operator==(const FileState&) const = default;
};

class FileHandle {
 public:
  virtual ~FileHandle() = default;
  // Reads up to data.size() bytes; fewer at the end of the file.
  virtual size_t Read(std::span<uint8_t> data) = 0;
  // Writes all bytes; a short write raises 61.
  virtual void Write(std::span<const uint8_t> data) = 0;
  // Moves up to `count` bytes from the source's position to this file's,
  // inside the kernel where it can. Returns the number moved (0 at the end).
  virtual size_t CopyFrom(FileHandle& source, size_t count) = 0;
  virtual void Seek(int64_t offset) = 0;
  virtual int64_t Length() = 0;
  virtual bool AtEnd() = 0;
  virtual FileTime GetTime() = 0;
  virtual void SetTime(const FileTime& time) = 0;
  // The host permission bits (the read-only attribute lives there).
  virtual PermissionMode PermissionBits() = 0;
  virtual void SetPermissionBits(PermissionMode bits) = 0;
  // Forces the data to stable storage.
  virtual void Sync() = 0;
  virtual void Close() = 0;
  // The open file's identity; nothing where the file system gives none.
  virtual std::optional<FileIdentity> Identity() { return std::nullopt; }
  // The open file's identity, length and times now; nothing where the file
  // system tells none.
  virtual std::optional<FileState> State() { return std::nullopt; }
  // The host descriptor, or -1.
  virtual int Native() const { return -1; }
};

// What may stand at a name that a finished file or a rename is to take.
enum class ReplaceRule {
  // Nothing: any entry there (a file, a directory, a link, even one that
  // leads nowhere) raises 58 and leaves everything as it was.
  Nothing,
  // A regular file the owner may write; a read-only one raises 70, anything
  // that is not a regular file 58.
  WritableFile,
  // Any file, read-only or not, or a link: the user asked to replace it. A
  // directory raises its error.
  AnyFile,
};

// A new file written for a target name, which the name gets only when the
// file is complete: until then it has no name in the target's folder (where
// the file system can hold such a file) or a hidden temporary one there,
// which no listing shows and which a caught signal removes. An interrupted
// copy therefore never leaves a partial file under the target's name.
class PendingFile {
 public:
  // Discards the file unless it was committed.
  virtual ~PendingFile() = default;
  // The open file: data, time and permission bits go in through it.
  virtual FileHandle& Handle() = 0;
  // Closes the file and gives it its name in one step: the old entry, where
  // `rule` lets one go, stays whole under the name until then. Raises 58 or
  // 70 as `rule` says, with the file still pending (commit again with
  // another rule, or discard it); the errors of close and link otherwise,
  // with the file discarded.
  virtual void Commit(ReplaceRule rule) = 0;
  // Removes an uncommitted file; nothing after Commit. Never raises.
  virtual void Discard() = 0;
};

class FileServices {
 public:
  virtual ~FileServices() = default;

  // Directory search. Attribute mask 0 finds normal files; +16 directories,
  // +2 hidden, +4 system. Names come back as the host has them.
  virtual std::string FindFirst(const std::string& mask, int attributes) = 0;
  virtual std::string FindNext() = 0;
  // The length of the file FindFirst or FindNext returned last, as the
  // search found it (0 for a directory); -1 when the search did not learn
  // it and FileSize must be asked.
  virtual int64_t FoundSize() { return -1; }
  // FindFirst for a caller that needs no lengths: FoundSize may then be -1
  // for a regular file, which the search need not look at one by one. By
  // default the same as FindFirst.
  virtual std::string FindFirstNamesOnly(const std::string& mask, int attributes) {
    return FindFirst(mask, attributes);
  }

  // True when a normal file or a directory of exactly this name exists
  // (hidden and system entries do not count). On a network share the server
  // is asked, not the client's caches. Never raises.
  virtual bool Exists(const std::string& name) = 0;
  // The length of an existing file, from its metadata.
  virtual int64_t FileSize(const std::string& name) = 0;
  // Opens an existing file for reading; never creates one.
  virtual std::unique_ptr<FileHandle> OpenRead(const std::string& name) = 0;
  // A new file in the folder of `name`, which takes that name on Commit.
  // Raises the folder's errors (76 when it is missing, 70, 61).
  virtual std::unique_ptr<PendingFile> CreatePending(const std::string& name) = 0;

  virtual FileAttributes GetAttributes(const std::string& name) = 0;
  virtual void SetAttributes(const std::string& name, const FileAttributes& attributes) = 0;
  // True when the entry of this name is a symbolic link itself, wherever it
  // leads. Never raises. A file system without links keeps this answer.
  virtual bool IsSymbolicLink(const std::string& /*name*/) { return false; }
  // True when the last directory search in the folder of `name`, a name it
  // returned, listed that entry as no symbolic link (its directory record
  // said so). False when it did not or could not tell: IsSymbolicLink then
  // asks the entry. Never raises. What the search saw may have changed since.
  virtual bool ListedAsNoLink(const std::string& /*name*/) { return false; }
  // Deletes the one file of exactly this name.
  virtual void DeleteFile(const std::string& name) = 0;
  // The state of the file of this name (links followed), as FileHandle::State
  // tells it of an open one; nothing when there is none or the file system
  // tells none. Never raises.
  virtual std::optional<FileState> StateOf(const std::string& /*name*/) { return std::nullopt; }
  // Deletes the file of this name only while it stands as `seen` says (the
  // same file, length and times): false, with nothing deleted, when it is
  // gone or differs. Raises DeleteFile's errors. This default looks with
  // StateOf just before the delete.
  virtual bool DeleteIfUnchanged(const std::string& name, const FileState& seen);
  // Before a move touches a file: the error number a delete of it would meet
  // because of where it lies (a folder the user may not change, a file system
  // mounted read-only, another user's file in a sticky folder); 0 when, as
  // far as can be told beforehand, nothing there stands in the way. Never
  // raises.
  virtual int DeleteRefusal(const std::string& /*name*/) { return 0; }
  // Renames within a drive; 74 across drives or file systems. Never
  // replaces: 58 when any entry holds the new name.
  virtual void RenameFile(const std::string& from, const std::string& to) = 0;
  // Renames as RenameFile does, taking the place of what `rule` lets go in
  // one step; raises 58 or 70 as `rule` says, with nothing changed.
  virtual void RenameOver(const std::string& from, const std::string& to, ReplaceRule rule) = 0;

  virtual void MakeDirectory(const std::string& path) = 0;
  // Removes the empty directory `path`; raises 70 when it holds anything
  // (or the file system cannot remove one), and its other errors.
  virtual void RemoveDirectory(const std::string& path);
  // Changes the current directory of the drive the path names.
  virtual void ChangeDirectory(const std::string& path) = 0;
  // "C:\WORK" style: letter, colon, backslash and path. Empty drive: the
  // current drive.
  virtual std::string CurrentDirectory(const std::string& drive) = 0;

  // True when a new file of `length` bytes certainly fits beside the file
  // `old` once `old` is deleted, counting what the file system itself needs
  // for it (blocks rounded up, their index); where that is only estimated, with
  // a margin. Never raises. False by default: the old file then stays until
  // the new one is complete, or is refused for lack of space.
  virtual bool FitsAfterDeleting(const std::string& /*old*/, int64_t /*length*/) { return false; }
  // Bytes available to the user on the file system holding `path` (a drive,
  // or a full path whose nearest existing directory is asked); 0 for a drive
  // that does not exist or has no disk. Never raises.
  virtual uint64_t FreeBytes(const std::string& path) = 0;
  // False when the folder of `name`, which names no entry yet, has no room
  // for the entry that name needs, whatever the free bytes (a diskette's
  // root, which cannot grow, with too few slots left for a long name).
  // Never raises.
  virtual bool HasRoomForName(const std::string& /*name*/) { return true; }
  // The bytes files can take on a freshly formatted medium like the one in
  // the drive (a diskette's data clusters); 0 when the drive does not say.
  // Never raises.
  virtual uint64_t EmptyMediumBytes(const std::string& /*drive*/) { return 0; }

  // True when both names lead to one existing file or directory (device and
  // inode), whatever their spelling. Never raises.
  virtual bool SameEntry(const std::string& a, const std::string& b) = 0;
  // True when the existing folder `inner` is `outer` or lies anywhere below
  // it, going up through the folders that really hold it: a path through a
  // link does not say where a folder lies. False where the file system has
  // no links (its paths say it all) or either folder is missing. Never raises.
  virtual bool FolderLiesIn(const std::string& /*inner*/, const std::string& /*outer*/) {
    return false;
  }
  // After a copy from `source` to `target`, before a move deletes the
  // source: true when that delete might take the copy with it, because the
  // two names may be one file seen through two mounts of one share. SameEntry
  // rests on what each client shows, which a client's cache can hide; this
  // asks the server, and answers true when in doubt. Never raises.
  virtual bool MayBeOneFile(const std::string& /*source*/, const std::string& /*target*/) {
    return false;
  }
  // Host paths typed on the command line. A relative one is taken against
  // the process's working directory.
  // What lies at the host path (links followed). Never raises.
  virtual HostEntry HostEntryAt(const std::string& hostPath) = 0;
  // The DOS path naming the host path: "." and ".." taken away as written,
  // then the drive whose directory holds it (the longest such mapping) and
  // the components below with "\" between them; a final "/" stays as a
  // final "\". Empty when no drive's directory holds it, when it lies inside
  // a diskette image, or when a component holds a "\" or a double quote,
  // which no DOS path can carry. Never raises.
  virtual std::string DosPathOfHost(const std::string& hostPath) = 0;

  // A copy pass begins: what was read ahead of a folder that changes
  // behind the program's back (a network share) is read again.
  virtual void StartPass() {}

  // Before the user is asked for the next diskette in a drive: what was
  // written there is made durable and the medium let go. Raises on a
  // failing write.
  virtual void PrepareMediumChange(const std::string& drive) { (void)drive; }
  // True when SyncFileSystem can put what was written to the file system
  // holding `name` (a file's full name; it need not exist) on stable storage
  // in one step. Never raises. False by default: the caller then syncs each
  // file as it writes it.
  virtual bool CanSyncFileSystem(const std::string& name) {
    (void)name;
    return false;
  }
  // Puts everything written to the file system holding `name` on stable
  // storage, data and names: each file written there before the call is
  // durable after it. Raises a failing write's error (72, 61).
  virtual void SyncFileSystem(const std::string& name) { (void)name; }
  // After the user agreed to the change: the drive takes the next medium of
  // its series. Returns what the user knows it by (an image's file name);
  // empty when the user swaps the medium by hand or the drive is a folder.
  virtual std::string ChangeMedium(const std::string& drive) {
    (void)drive;
    return {};
  }
  // The host's spelling of the entry the last component of `name` finds:
  // the exact one first, else one that differs only in letter case (even for
  // a listed name, which every other call takes as spelled); nothing when
  // there is none. Never raises. By default the last component as given,
  // when GetAttributes finds an entry: for file systems that fold case
  // themselves.
  virtual std::optional<std::string> ExistingSpelling(const std::string& name);
  // The step in which the file system holding `name` (a full path; it need
  // not exist) keeps modification times, in nanoseconds: two seconds on
  // FAT. Never raises.
  virtual int64_t TimeStep(const std::string& /*name*/) { return 1; }
  // The identity of the file or directory of this name, links followed;
  // nothing when there is none or the file system gives none. Never raises.
  virtual std::optional<FileIdentity> Identity(const std::string& /*name*/) { return std::nullopt; }
};

}  // namespace qv
