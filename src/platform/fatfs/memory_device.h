/*
 * Serves block reads and writes from a vector whose size is fixed at construction. Both directions
 * pass through one range check before copying, so a refused request changes nothing.
 */
#pragma once
// A diskette held in memory: for checking images without touching a disk.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/fatfs/block_device.h"
#include "platform/fs/dos_error.h"

namespace qv::fat {

class MemoryDevice : public BlockDevice {
 public:
  explicit MemoryDevice(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t Size() override { return bytes_.size(); }
  // Raises 72 for a range beyond the end.
  void ReadAt(uint64_t offset, std::span<uint8_t> data) override {
    Check(offset, data.size());
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), data.size(), data.begin());
  }
  void WriteAt(uint64_t offset, std::span<const uint8_t> data) override {
    Check(offset, data.size());
    std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  // Writes take effect at once, so there is nothing to flush.
  void Sync() override {}
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  void Check(uint64_t offset, size_t count) const {
    // Subtracting instead of adding offset and count avoids wrap-around; the first test keeps the
    // subtraction from going below zero.
    if (offset > bytes_.size() || count > bytes_.size() - offset) throw DosError(err::kDiskError);
  }
  std::vector<uint8_t> bytes_;
};

}  // namespace qv::fat
