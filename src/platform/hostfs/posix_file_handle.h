#pragma once
// An open host file behind the FileHandle operations.

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>

#include "platform/fs/file_services.h"
#include "platform/hostfs/splice_pipe.h"

namespace qv {

static_assert(std::is_same_v<mode_t, PermissionMode>, "permission bits pass through unchanged");

// What a status record tells of a file's identity, length and times.
FileState FileStateOf(const struct stat& info);

class PosixFileHandle : public FileHandle {
 public:
  // Takes over `descriptor`. Close errors count only for a file written to.
  PosixFileHandle(int descriptor, bool writable);
  // A file opened for reading whose metadata the open just read: its time,
  // permission bits and length are answered from that, without asking again.
  PosixFileHandle(int descriptor, const struct stat& opened);
  // A file this run just created, with its metadata as the create left it:
  // its identity is known, and a permission change to the mode it already
  // has needs no call.
  struct Made {
    struct stat info;
  };
  PosixFileHandle(int descriptor, const Made& made);
  ~PosixFileHandle() override;
  PosixFileHandle(const PosixFileHandle&) = delete;
  PosixFileHandle& operator=(const PosixFileHandle&) = delete;

  size_t Read(std::span<uint8_t> data) override;
  void Write(std::span<const uint8_t> data) override;
  size_t CopyFrom(FileHandle& source, size_t count) override;
  void Seek(int64_t offset) override;
  int64_t Length() override;
  bool AtEnd() override;
  FileTime GetTime() override;
  void SetTime(const FileTime& time) override;
  mode_t PermissionBits() override;
  void SetPermissionBits(mode_t bits) override;
  void Sync() override;
  void Close() override;
  std::optional<FileIdentity> Identity() override;
  // For a file opened for reading, as its open found it.
  std::optional<FileState> State() override;
  int Native() const override { return descriptor_; }

  // Large copies between two files that both hold `pipe` (the run's, lent
  // to files whose file system suits it) go through it.
  void MoveDataThrough(std::shared_ptr<SplicePipe> pipe) { pipe_ = std::move(pipe); }

 private:
  int OpenDescriptor() const;
  // One step of copy_file_range; nothing when the kernel cannot do this copy.
  std::optional<size_t> KernelCopy(int from, size_t count);
  size_t BufferedCopy(FileHandle& source, size_t count);
  bool ThroughPipe(const FileHandle& source, size_t count) const;

  int descriptor_;
  bool writable_;
  // Cleared for good once copy_file_range fails for want of support, so that
  // each following block goes straight to read and write.
  bool kernelCopyWorks_ = true;
  std::shared_ptr<SplicePipe> pipe_;
  // Page-aligned: the kernel copies whole pages to and from it (a few per
  // cent faster onto a network share than a buffer a few bytes off).
  struct FreeBuffer {
    void operator()(uint8_t* buffer) const;
  };
  std::unique_ptr<uint8_t[], FreeBuffer> buffer_;
  size_t bufferBytes_ = 0;
  // Set for a file opened for reading with known metadata.
  std::optional<FileTime> openedTime_;
  mode_t openedMode_ = 0;
  int64_t openedLength_ = -1;
  std::optional<FileState> openedState_;
  // Set for a file this run created.
  std::optional<FileIdentity> madeIdentity_;
  std::optional<mode_t> knownMode_;
};

}  // namespace qv
