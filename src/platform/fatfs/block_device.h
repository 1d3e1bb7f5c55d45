#pragma once
// The sectors of a diskette: an image file or a block device, read and
// written at byte offsets. Every failure raises DosError: 72 for a read or
// write that fails or falls short, 70 for a write to a medium that cannot be
// written, 61 when the medium has no room.

#include <cstdint>
#include <span>
#include <string>

namespace qv {

class BlockDevice {
 public:
  virtual ~BlockDevice() = default;
  // Bytes on the medium.
  virtual uint64_t Size() = 0;
  virtual void ReadAt(uint64_t offset, std::span<uint8_t> data) = 0;
  virtual void WriteAt(uint64_t offset, std::span<const uint8_t> data) = 0;
  // Makes every write so far durable.
  virtual void Sync() = 0;
};

// The drive that holds one diskette at a time.
class DisketteSlot {
 public:
  virtual ~DisketteSlot() = default;
  // The medium in the drive now, opened on first use. Raises 71 when there
  // is none, 70 when another program is writing it.
  virtual BlockDevice& Medium() = 0;
  // What the user knows the medium by: the image's file name, or the device.
  virtual std::string MediumName() const = 0;
  // Makes the medium durable and lets go of it (the next Medium() opens
  // whatever is in the drive then).
  virtual void Release() = 0;
  // Puts the next medium of the series in the drive and returns its name;
  // empty when the user changes the medium by hand (a real drive).
  virtual std::string Advance() = 0;
};

}  // namespace qv
