#pragma once
// The file services of a drive letter over the FAT diskette in a
// DisketteSlot (of every letter mapped onto that diskette, each with its own
// current directory). The diskette is read when the drive is first used and again
// after each change of diskette. A damaged diskette raises error 72 with a
// sentence naming the drive and the medium.

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fatfs/block_device.h"
#include "platform/fatfs/fat_file.h"
#include "platform/fatfs/fat_volume.h"
#include "platform/fs/file_services.h"

namespace qv {

class FatFileServices : public FileServices {
 public:
  FatFileServices(char letter, std::unique_ptr<DisketteSlot> slot);
  // Makes the diskette durable.
  ~FatFileServices() override;

  std::string FindFirst(const std::string& mask, int attributes) override;
  std::string FindNext() override;
  // What was read of the diskette's folders is read again.
  void StartPass() override;
  bool Exists(const std::string& name) override;
  int64_t FileSize(const std::string& name) override;
  std::unique_ptr<FileHandle> OpenRead(const std::string& name) override;
  // The data goes into free clusters; the entry is written only by Commit,
  // in one slot where it takes an old file's place.
  std::unique_ptr<PendingFile> CreatePending(const std::string& name) override;
  FileAttributes GetAttributes(const std::string& name) override;
  void SetAttributes(const std::string& name, const FileAttributes& attributes) override;
  void DeleteFile(const std::string& name) override;
  void RenameFile(const std::string& from, const std::string& to) override;
  // Over an old file: the old entry's slot is rewritten to the moved file's
  // data as the moved file's own entry goes (in one write where both lie
  // side by side, else the moved file's entry first), then the old data is
  // freed.
  void RenameOver(const std::string& from, const std::string& to, ReplaceRule rule) override;
  void MakeDirectory(const std::string& path) override;
  void RemoveDirectory(const std::string& path) override;
  void ChangeDirectory(const std::string& path) override;
  std::string CurrentDirectory(const std::string& drive) override;
  uint64_t FreeBytes(const std::string& path) override;
  // Counted in clusters, exactly.
  bool FitsAfterDeleting(const std::string& old, int64_t length) override;
  // Directory entries keep times in steps of two seconds.
  int64_t TimeStep(const std::string& /*name*/) override { return 2'000'000'000; }
  bool HasRoomForName(const std::string& name) override;
  // The data clusters of the diskette in the drive.
  uint64_t EmptyMediumBytes(const std::string& drive) override;
  bool SameEntry(const std::string& a, const std::string& b) override;
  // No host path lies inside a diskette.
  HostEntry HostEntryAt(const std::string& hostPath) override;
  std::string DosPathOfHost(const std::string& hostPath) override;
  void PrepareMediumChange(const std::string& drive) override;
  // Everything written goes into one image (or device): one sync of it
  // makes every file on it durable.
  bool CanSyncFileSystem(const std::string& /*name*/) override { return true; }
  void SyncFileSystem(const std::string& name) override;
  std::string ChangeMedium(const std::string& drive) override;

 private:
  // Where a DOS path leads on the diskette.
  struct Place {
    fat::DirectoryId parent = fat::kRoot;  // the directory holding the entry
    std::string name;                      // the last component; empty for the root
    std::optional<fat::Entry> entry;       // the entry, when there is one
    std::vector<std::string> components;   // the spellings on the diskette
    bool IsRoot() const { return name.empty(); }
    bool IsDirectory() const { return IsRoot() || (entry && entry->IsDirectory()); }
    // The directory itself, for a place that is one.
    fat::DirectoryId Directory() const { return IsRoot() ? fat::kRoot : entry->firstCluster; }
  };
  fat::Volume& Mounted();
  // Raises 76 when a directory on the way is missing.
  Place Resolve(const std::string& dosPath);
  Place ResolveExisting(const std::string& dosPath);
  std::vector<std::string>& CurrentOf(const std::string& dosPath);
  [[noreturn]] void RaiseNamed(const DosError& error);
  class Pending;
  // Names a pending file `name` as `rule` allows.
  void CommitPending(fat::FatFile& file, const std::string& name, ReplaceRule rule);

  char letter_;
  std::unique_ptr<DisketteSlot> slot_;
  std::unique_ptr<fat::Volume> volume_;
  std::map<char, std::vector<std::string>> current_;
  std::vector<std::string> found_;
  size_t nextFound_ = 0;
};

}  // namespace qv
