#pragma once
// The facts of the FAT12 diskette format, named once: where the boot
// sector's fields lie, the standard diskette geometries, the shape of a
// directory entry, and the volume's layout taken from a boot sector.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qv::fat {

inline constexpr size_t kSectorBytes = 512;

// Boot sector fields (byte offsets).
namespace boot {
inline constexpr size_t kJump = 0;
inline constexpr size_t kOemName = 3;
inline constexpr size_t kBytesPerSector = 11;     // 16 bits
inline constexpr size_t kSectorsPerCluster = 13;  // 8 bits
inline constexpr size_t kReservedSectors = 14;    // 16 bits
inline constexpr size_t kFatCount = 16;           // 8 bits
inline constexpr size_t kRootEntries = 17;        // 16 bits
inline constexpr size_t kTotalSectors16 = 19;     // 16 bits
inline constexpr size_t kMedia = 21;              // 8 bits
inline constexpr size_t kSectorsPerFat = 22;      // 16 bits
inline constexpr size_t kSectorsPerTrack = 24;    // 16 bits
inline constexpr size_t kHeads = 26;              // 16 bits
inline constexpr size_t kHiddenSectors = 28;      // 32 bits
inline constexpr size_t kTotalSectors32 = 32;     // 32 bits
inline constexpr size_t kDriveNumber = 36;        // 8 bits
inline constexpr size_t kExtendedSignature = 38;  // 8 bits, 0x29
inline constexpr size_t kSerial = 39;             // 32 bits
inline constexpr size_t kLabel = 43;              // 11 bytes
inline constexpr size_t kFsType = 54;             // 8 bytes
inline constexpr size_t kBootCode = 62;
inline constexpr size_t kSignature = 510;  // 0x55, 0xAA
inline constexpr uint8_t kExtendedMark = 0x29;
}  // namespace boot

// A directory entry: 32 bytes.
namespace dirent {
inline constexpr size_t kBytes = 32;
inline constexpr size_t kName = 0;  // 8 + 3 bytes, blank-padded
inline constexpr size_t kNameBytes = 11;
inline constexpr size_t kAttributes = 11;
inline constexpr size_t kCaseFlags = 12;  // 0x08 base and 0x10 extension in small letters
inline constexpr size_t kCreateTime = 14;
inline constexpr size_t kCreateDate = 16;
inline constexpr size_t kAccessDate = 18;
inline constexpr size_t kClusterHigh = 20;
inline constexpr size_t kWriteTime = 22;
inline constexpr size_t kWriteDate = 24;
inline constexpr size_t kFirstCluster = 26;
inline constexpr size_t kSize = 28;
inline constexpr uint8_t kEnd = 0x00;      // first name byte: no entry here or after
inline constexpr uint8_t kDeleted = 0xE5;  // first name byte: a free slot
inline constexpr uint8_t kEscapedE5 = 0x05;
inline constexpr uint8_t kLowerBase = 0x08;
inline constexpr uint8_t kLowerExtension = 0x10;
// Attribute bits beyond the DOS ones every file has.
inline constexpr uint8_t kVolumeLabel = 0x08;
inline constexpr uint8_t kLongNameMark = 0x0F;  // read-only + hidden + system + label
// A long-name entry: 13 UTF-16 units in three runs, a sequence number and
// the checksum of the short name it belongs to.
inline constexpr size_t kLongOrder = 0;
inline constexpr uint8_t kLongLast = 0x40;
inline constexpr size_t kLongChecksum = 13;
inline constexpr size_t kLongUnits = 13;
inline constexpr size_t kLongUnitOffsets[kLongUnits] = {1,  3,  5,  7,  9,  14, 16,
                                                        18, 20, 22, 24, 28, 30};
inline constexpr size_t kLongestName = 255;  // UTF-16 units
// The slots the longest name takes: its long-name slots and the entry.
inline constexpr size_t kMostSlotsPerEntry = (kLongestName + kLongUnits - 1) / kLongUnits + 1;
}  // namespace dirent

// FAT12 cluster numbers.
inline constexpr uint32_t kFirstDataCluster = 2;
inline constexpr uint32_t kBadCluster = 0xFF7;
inline constexpr uint32_t kEndOfChain = 0xFFF;  // what is written; 0xFF8 and above read as the end
inline constexpr uint32_t kEndMarks = 0xFF8;
inline constexpr uint32_t kMostClusters = 4084;  // beyond this it is FAT16

// A standard diskette format.
struct Geometry {
  uint32_t totalSectors;
  uint8_t media;
  uint8_t sectorsPerCluster;
  uint16_t rootEntries;
  uint16_t sectorsPerFat;
  uint16_t sectorsPerTrack;
  uint16_t heads;
};

// 360 KB, 720 KB, 1.2 MB, 1.44 MB and 2.88 MB.
std::span<const Geometry> StandardGeometries();
const Geometry& HighDensity35();

// Where things lie on a volume, from its boot sector.
struct Layout {
  uint32_t bytesPerSector = 0;
  uint32_t sectorsPerCluster = 0;
  uint32_t fatCount = 0;
  uint64_t fatOffset = 0;  // bytes to the first FAT
  uint32_t fatBytes = 0;   // one FAT
  uint64_t rootOffset = 0;
  uint32_t rootEntries = 0;
  uint64_t dataOffset = 0;    // bytes to cluster 2
  uint32_t clusterCount = 0;  // data clusters: numbers 2 .. clusterCount + 1
  uint64_t volumeBytes = 0;

  uint32_t ClusterBytes() const { return bytesPerSector * sectorsPerCluster; }
  uint64_t ClusterOffset(uint32_t cluster) const {
    return dataOffset + uint64_t{cluster - kFirstDataCluster} * ClusterBytes();
  }
  bool IsDataCluster(uint32_t cluster) const {
    return cluster >= kFirstDataCluster && cluster < clusterCount + kFirstDataCluster;
  }
};

// The layout a boot sector describes on a medium of `mediumBytes`, or why
// it cannot be a FAT12 diskette.
struct LayoutOrFault {
  std::optional<Layout> layout;
  std::string fault;
};
LayoutOrFault ReadLayout(std::span<const uint8_t> bootSector, uint64_t mediumBytes);

// A freshly formatted diskette: boot sector, both FATs and an empty root
// directory; every other byte zero.
std::vector<uint8_t> BlankImage(const Geometry& geometry, uint32_t serial);

// Little-endian fields.
uint16_t Get16(std::span<const uint8_t> bytes, size_t offset);
uint32_t Get32(std::span<const uint8_t> bytes, size_t offset);
void Put16(std::span<uint8_t> bytes, size_t offset, uint16_t value);
void Put32(std::span<uint8_t> bytes, size_t offset, uint32_t value);

}  // namespace qv::fat
