#pragma once
// The file services over the host file system, through a drive mapping.

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/fs/file_services.h"
#include "platform/hostfs/directory_search.h"
#include "platform/hostfs/drive_map.h"
#include "platform/hostfs/host_paths.h"

namespace qv {

class PosixFileServices : public FileServices {
 public:
  // The current drive and its directory come from the process's working
  // directory.
  explicit PosixFileServices(DriveMap drives);
  // As if the process worked in `workingDirectory` (a host path).
  PosixFileServices(DriveMap drives, const std::string& workingDirectory);

  std::string FindFirst(const std::string& mask, int attributes) override;
  std::string FindNext() override;
  bool Exists(const std::string& name) override;
  int64_t FileSize(const std::string& name) override;
  std::unique_ptr<FileHandle> OpenRead(const std::string& name) override;
  std::unique_ptr<FileHandle> Create(const std::string& name) override;
  FileAttributes GetAttributes(const std::string& name) override;
  void SetAttributes(const std::string& name, const FileAttributes& attributes) override;
  bool IsSymbolicLink(const std::string& name) override;
  void DeleteFile(const std::string& name) override;
  void RenameFile(const std::string& from, const std::string& to) override;
  void MakeDirectory(const std::string& path) override;
  void ChangeDirectory(const std::string& path) override;
  std::string CurrentDirectory(const std::string& drive) override;
  uint64_t FreeBytes(const std::string& path) override;
  bool SameEntry(const std::string& a, const std::string& b) override;
  HostEntry HostEntryAt(const std::string& hostPath) override;
  std::string DosPathOfHost(const std::string& hostPath) override;

 private:
  struct Place {
    char drive;
    HostPath host;
  };
  // Raises 68 for a letter that is not mapped, 71 when the mapped directory
  // is missing, 64 for a name no host can hold.
  Place Resolve(const std::string& dosPath);
  Place ResolveParsed(const DosPath& path);
  char DriveOf(const DosPath& path) const { return path.drive ? path.drive : currentDrive_; }
  const std::string& CheckedRoot(char drive);
  std::vector<std::string>& CurrentOf(char drive);
  // Whether the file system of `path` (on `device`) changes unseen; asked
  // once per device.
  bool ChangesUnseen(const std::string& path, dev_t device);

  // Absolute, with "." and ".." taken away as written.
  std::string AbsoluteHostPath(const std::string& hostPath) const;

  DriveMap drives_;
  std::string workingDirectory_;
  char currentDrive_ = 'C';
  std::array<std::vector<std::string>, 26> current_;
  HostNames names_;
  DirectorySearch search_;
  std::unordered_map<dev_t, bool> unseenByDevice_;
};

}  // namespace qv
