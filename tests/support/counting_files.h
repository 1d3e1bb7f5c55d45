#pragma once
// File services that count every call made through them (and through the
// files they open) before handing it on: how many calls a run makes per file
// can then be pinned without tracing the process.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/fs/file_services.h"

namespace qvtest {

class CountingFileServices : public qv::FileServices {
 public:
  explicit CountingFileServices(qv::FileServices& inner) : inner_(inner) {}

  // Calls by name ("Exists", "Handle.CopyFrom", ...).
  std::map<std::string, int> calls;
  int Total() const;
  // Called after each copy of data into a file opened here, with the bytes
  // asked for and the bytes moved (to time a drive of some speed, say).
  using CopyHook = std::function<void(size_t asked, size_t moved)>;
  CopyHook afterCopy;
  // Each copy of data moves all it is asked, however many calls that takes.
  bool copyWhole = false;

  std::string FindFirst(const std::string& mask, int attributes) override;
  std::string FindFirstNamesOnly(const std::string& mask, int attributes) override;
  std::string FindNext() override;
  int64_t FoundSize() override;
  bool Exists(const std::string& name) override;
  int64_t FileSize(const std::string& name) override;
  std::unique_ptr<qv::FileHandle> OpenRead(const std::string& name) override;
  qv::FileAttributes GetAttributes(const std::string& name) override;
  void SetAttributes(const std::string& name, const qv::FileAttributes& attributes) override;
  bool IsSymbolicLink(const std::string& name) override;
  void DeleteFile(const std::string& name) override;
  std::optional<qv::FileState> StateOf(const std::string& name) override;
  bool DeleteIfUnchanged(const std::string& name, const qv::FileState& seen) override;
  int DeleteRefusal(const std::string& name) override;
  bool FitsAfterDeleting(const std::string& old, int64_t length) override;
  void RenameFile(const std::string& from, const std::string& to) override;
  void RenameOver(const std::string& from, const std::string& to, qv::ReplaceRule rule) override;
  std::unique_ptr<qv::PendingFile> CreatePending(const std::string& name) override;
  void MakeDirectory(const std::string& path) override;
  void RemoveDirectory(const std::string& path) override;
  void ChangeDirectory(const std::string& path) override;
  std::string CurrentDirectory(const std::string& drive) override;
  uint64_t FreeBytes(const std::string& path) override;
  bool HasRoomForName(const std::string& name) override;
  uint64_t EmptyMediumBytes(const std::string& drive) override;
  bool SameEntry(const std::string& a, const std::string& b) override;
  bool FolderLiesIn(const std::string& inner, const std::string& outer) override {
    return inner_.FolderLiesIn(inner, outer);
  }
  bool MayBeOneFile(const std::string& source, const std::string& target) override;
  std::optional<qv::FileIdentity> Identity(const std::string& name) override;
  int64_t TimeStep(const std::string& name) override;
  std::optional<std::string> ExistingSpelling(const std::string& name) override;
  qv::HostEntry HostEntryAt(const std::string& hostPath) override;
  std::string DosPathOfHost(const std::string& hostPath) override;
  void StartPass() override { inner_.StartPass(); }
  void PrepareMediumChange(const std::string& drive) override;
  bool CanSyncFileSystem(const std::string& name) override;
  void SyncFileSystem(const std::string& name) override;
  bool ListedAsNoLink(const std::string& name) override;
  std::string ChangeMedium(const std::string& drive) override;

 private:
  std::unique_ptr<qv::FileHandle> Counted(std::unique_ptr<qv::FileHandle> handle);
  qv::FileServices& inner_;
};

}  // namespace qvtest
