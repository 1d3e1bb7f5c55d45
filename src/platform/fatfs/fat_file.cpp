/*
 * Reads and writes one FAT file through its cluster chain, a byte position and a length kept in
 * memory. Write moves data and length at once, while the directory entry waits for Commit, which
 * Sync, Close, Name or the destructor reaches. A pending file skips Commit until Name; closed
 * while still pending, it keeps its clusters for Name, Discard or the destructor.
 */
#include "platform/fatfs/fat_file.h"

#include <algorithm>

#include "platform/fatfs/fat_time.h"
#include "platform/fs/dos_error.h"

namespace qv::fat {
namespace {

constexpr size_t kCopyBufferBytes = 256 << 10;
// The largest file FAT can hold.
constexpr int64_t kLongestFile = 0xFFFFFFFF;

}  // namespace

FatFile::FatFile(Volume& volume, const Entry& entry)
    : volume_(volume),
      entry_(entry),
      stored_(true),
      chain_(volume.Chain(entry.firstCluster)),
      length_(entry.size) {}

// Starts dirty, so a file closed without a single write still gets its directory entry.
FatFile::FatFile(Volume& volume, DirectoryId directory, std::string name,
                 std::optional<Entry> replaced, uint8_t attributes)
    : volume_(volume),
      directory_(directory),
      name_(std::move(name)),
      replaced_(std::move(replaced)),
      writable_(true),
      dirty_(true) {
  const DosStamp now = NowStamp();
  entry_.attributes = attributes;
  entry_.writeTime = now.time;
  entry_.writeDate = now.date;
}

std::unique_ptr<FatFile> FatFile::Unnamed(Volume& volume, DirectoryId directory, std::string name,
                                          uint8_t attributes) {
  auto file =
      std::make_unique<FatFile>(volume, directory, std::move(name), std::nullopt, attributes);
  file->pending_ = true;
  return file;
}

FatFile::~FatFile() {
  // Tested before closed_: Close() marks a pending file closed but keeps its clusters, which must
  // be given back here.
  if (pending_) {
    Discard();
    return;
  }
  if (closed_) return;
  // What was written stays, as it would in a host file left open.
  try {
    Commit();
  } catch (const DosError&) {
  }
}

size_t FatFile::Read(std::span<uint8_t> data) {
  // Seek() may go past the end; the difference is then negative and the read yields 0 bytes.
  const int64_t left = std::max<int64_t>(0, length_ - position_);
  const size_t count =
      static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(data.size())));
  if (count == 0) return 0;
  volume_.Read(chain_, static_cast<uint64_t>(position_), data.first(count));
  position_ += static_cast<int64_t>(count);
  return count;
}

void FatFile::Write(std::span<const uint8_t> data) {
  if (!writable_) throw DosError(err::kPermissionDenied);
  if (data.empty()) return;
  // Checked before the volume is touched, so length_ stays within the 32 bits Commit() stores: at
  // position 4294967295 even one more byte raises.
  if (position_ + static_cast<int64_t>(data.size()) > kLongestFile) throw DosError(err::kDiskFull);
  volume_.Write(chain_, static_cast<uint64_t>(position_), data);
  position_ += static_cast<int64_t>(data.size());
  length_ = std::max(length_, position_);
  dirty_ = true;
}

size_t FatFile::CopyFrom(FileHandle& source, size_t count) {
  // One call moves at most 262144 bytes, so a count of 1048576 takes at least four calls; the
  // result tells how far this one got.
  std::vector<uint8_t> buffer(std::min(count, kCopyBufferBytes));
  const size_t got = source.Read(buffer);
  Write(std::span<const uint8_t>(buffer.data(), got));
  return got;
}

void FatFile::Seek(int64_t offset) {
  position_ = std::max<int64_t>(0, offset);
}

FileTime FatFile::GetTime() {
  return FromDosStamp(DosStamp{entry_.writeTime, entry_.writeDate});
}

void FatFile::SetTime(const FileTime& time) {
  if (!writable_) throw DosError(err::kPermissionDenied);
  const DosStamp stamp = ToDosStamp(time);
  entry_.writeTime = stamp.time;
  entry_.writeDate = stamp.date;
  dirty_ = true;
}

PermissionMode FatFile::PermissionBits() {
  return entry_.attributes & attr::kReadOnly ? 0444 : 0644;
}

void FatFile::SetPermissionBits(PermissionMode bits) {
  if (!writable_) throw DosError(err::kPermissionDenied);
  // Only the owner's write bit counts: 0644 clears read-only, 0444 sets it.
  entry_.attributes = static_cast<uint8_t>(bits & 0200 ? entry_.attributes & ~attr::kReadOnly
                                                       : entry_.attributes | attr::kReadOnly);
  dirty_ = true;
}

void FatFile::Sync() {
  if (!pending_) Commit();
  volume_.Sync();
}

void FatFile::Close() {
  if (closed_) return;
  // Set before Commit(), so that after a failure the destructor does not try again.
  closed_ = true;
  if (!pending_) Commit();
}

void FatFile::Name(std::optional<Entry> replaced) {
  pending_ = false;
  closed_ = true;
  replaced_ = std::move(replaced);
  // Commit() clears this before it writes, so a second Name() after a failure needs it set again.
  dirty_ = true;
  try {
    Commit();
  } catch (const DosError&) {
    pending_ = true;
    throw;
  }
}

void FatFile::Discard() {
  if (!pending_) return;
  pending_ = false;
  closed_ = true;
  try {
    volume_.Free(chain_);
    chain_.clear();
    volume_.FlushFat();
  } catch (const DosError&) {
  }
}

void FatFile::Commit() {
  if (!writable_ || !dirty_) return;
  dirty_ = false;
  volume_.FlushFat();
  entry_.firstCluster = chain_.empty() ? 0 : chain_.front();
  entry_.size = static_cast<uint32_t>(length_);
  // A commit after the first, as when Sync() is followed by more writes, only updates the entry
  // already there.
  if (stored_) {
    volume_.RewriteEntry(directory_, entry_);
    return;
  }
  if (replaced_) {
    // One slot write moves the name from the old data to the new.
    const Entry old = *replaced_;
    const Entry taken = old.HoldingDataOf(entry_);
    volume_.RewriteEntry(directory_, taken);
    entry_ = taken;
    replaced_.reset();
    volume_.Free(volume_.Chain(old.firstCluster));
    volume_.FlushFat();
  } else {
    entry_ = volume_.AddEntry(directory_, name_, entry_);
  }
  stored_ = true;
}

}  // namespace qv::fat
