#pragma once
// An open file on a FAT volume. A file being written becomes visible only
// when it is closed or synced: its data clusters are on the medium first,
// then the FAT, then the directory entry. A file that replaces another keeps
// the other's entry until that one slot is rewritten to point at the new
// data; only then are the old clusters freed.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fatfs/fat_volume.h"
#include "platform/fs/file_services.h"

namespace qv::fat {

class FatFile : public FileHandle {
 public:
  // Reading an existing file.
  FatFile(Volume& volume, const Entry& entry);
  // Writing a new file `name` in `directory`, taking the place of
  // `replaced` when there is one.
  FatFile(Volume& volume, DirectoryId directory, std::string name, std::optional<Entry> replaced,
          uint8_t attributes);
  // A pending file: written like the one above, but named only by Name();
  // closing or destroying it unnamed gives its clusters back.
  static std::unique_ptr<FatFile> Unnamed(Volume& volume, DirectoryId directory, std::string name,
                                          uint8_t attributes);
  ~FatFile() override;
  FatFile(const FatFile&) = delete;
  FatFile& operator=(const FatFile&) = delete;

  size_t Read(std::span<uint8_t> data) override;
  // Raises 70 on a file opened for reading, 61 when the disk is full.
  void Write(std::span<const uint8_t> data) override;
  size_t CopyFrom(FileHandle& source, size_t count) override;
  void Seek(int64_t offset) override;
  int64_t Length() override { return length_; }
  bool AtEnd() override { return position_ >= length_; }
  FileTime GetTime() override;
  void SetTime(const FileTime& time) override;
  PermissionMode PermissionBits() override;
  void SetPermissionBits(PermissionMode bits) override;
  void Sync() override;
  void Close() override;

  // Gives a pending file its name, taking the place of `replaced` when
  // there is one. Raises 61 when the folder has no room for the entry.
  void Name(std::optional<Entry> replaced);
  // Gives a pending file's clusters back. Never raises.
  void Discard();

 private:
  // Puts what was written on the medium in the safe order.
  void Commit();

  Volume& volume_;
  DirectoryId directory_ = kRoot;
  std::string name_;
  Entry entry_;
  std::optional<Entry> replaced_;  // the entry this file takes over
  bool stored_ = false;            // entry_ is on the medium
  bool writable_ = false;
  bool dirty_ = false;
  bool closed_ = false;
  bool pending_ = false;  // written, but named only by Name()
  std::vector<uint32_t> chain_;
  int64_t length_ = 0;
  int64_t position_ = 0;
};

}  // namespace qv::fat
