#pragma once
// The file services of the whole machine: each drive letter goes to the
// services that own it (a diskette drive of its own), every other letter to
// the host's. The current drive is always a host drive: the process works
// in a host directory.

#include <array>
#include <memory>
#include <string>

#include "platform/fs/file_services.h"

namespace qv {

class DriveRouter : public FileServices {
 public:
  explicit DriveRouter(std::unique_ptr<FileServices> host);
  // Gives `letter` (A-Z, either case) its own services.
  void Attach(char letter, std::unique_ptr<FileServices> services);
  // Gives `letter` the services of the attached letter `with`: two letters
  // onto one medium are one drive seen twice.
  void Share(char letter, char with);

  std::string FindFirst(const std::string& mask, int attributes) override;
  std::string FindFirstNamesOnly(const std::string& mask, int attributes) override;
  std::string FindNext() override;
  int64_t FoundSize() override;
  bool Exists(const std::string& name) override;
  int64_t FileSize(const std::string& name) override;
  std::unique_ptr<FileHandle> OpenRead(const std::string& name) override;
  std::unique_ptr<PendingFile> CreatePending(const std::string& name) override;
  FileAttributes GetAttributes(const std::string& name) override;
  void SetAttributes(const std::string& name, const FileAttributes& attributes) override;
  bool IsSymbolicLink(const std::string& name) override;
  void DeleteFile(const std::string& name) override;
  std::optional<FileState> StateOf(const std::string& name) override;
  bool DeleteIfUnchanged(const std::string& name, const FileState& seen) override;
  int DeleteRefusal(const std::string& name) override;
  bool FitsAfterDeleting(const std::string& old, int64_t length) override;
  // 74 between drives that different services own.
  void RenameFile(const std::string& from, const std::string& to) override;
  void RenameOver(const std::string& from, const std::string& to, ReplaceRule rule) override;
  void MakeDirectory(const std::string& path) override;
  void RemoveDirectory(const std::string& path) override;
  void ChangeDirectory(const std::string& path) override;
  std::string CurrentDirectory(const std::string& drive) override;
  uint64_t FreeBytes(const std::string& path) override;
  bool HasRoomForName(const std::string& name) override;
  uint64_t EmptyMediumBytes(const std::string& drive) override;
  bool SameEntry(const std::string& a, const std::string& b) override;
  bool FolderLiesIn(const std::string& inner, const std::string& outer) override;
  bool MayBeOneFile(const std::string& source, const std::string& target) override;
  std::optional<FileIdentity> Identity(const std::string& name) override;
  int64_t TimeStep(const std::string& name) override;
  std::optional<std::string> ExistingSpelling(const std::string& name) override;
  // Host paths are the host's to answer.
  HostEntry HostEntryAt(const std::string& hostPath) override;
  std::string DosPathOfHost(const std::string& hostPath) override;
  void StartPass() override;
  void PrepareMediumChange(const std::string& drive) override;
  bool CanSyncFileSystem(const std::string& name) override;
  void SyncFileSystem(const std::string& name) override;
  bool ListedAsNoLink(const std::string& name) override;
  std::string ChangeMedium(const std::string& drive) override;

 private:
  // The services for the drive a path names (its first letter before ":",
  // or a lone letter); the host's for a path without one.
  FileServices& For(const std::string& path);

  std::unique_ptr<FileServices> host_;
  std::array<std::shared_ptr<FileServices>, 26> own_;
  FileServices* searching_;
};

}  // namespace qv
