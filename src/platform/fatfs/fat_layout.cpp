/*
 * Reads a boot sector into a checked Layout and builds blank diskette images from a Geometry.
 * ReadLayout reports a bad disk as a fault text instead of throwing, and its checks are ordered so
 * that later arithmetic can rely on earlier ones. BlankImage writes the fields ReadLayout reads,
 * through the same little-endian helpers. Those helpers do not check offsets, so the caller must
 * supply enough bytes.
 */
#include "platform/fatfs/fat_layout.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qv::fat {
namespace {

// The columns follow the members of Geometry. The order of rows matters too: HighDensity35 takes
// the one at index 3.
constexpr std::array<Geometry, 5> kGeometries = {{
    {720, 0xFD, 2, 112, 2, 9, 2},    // 360 KB, 5.25"
    {1440, 0xF9, 2, 112, 3, 9, 2},   // 720 KB, 3.5"
    {2400, 0xF9, 1, 224, 7, 15, 2},  // 1.2 MB, 5.25"
    {2880, 0xF0, 1, 224, 9, 18, 2},  // 1.44 MB, 3.5"
    {5760, 0xF0, 2, 240, 9, 36, 2},  // 2.88 MB, 3.5"
}};

bool PowerOfTwo(uint32_t value) {
  // 512 & 511 is 0, while 768 & 767 is not. Zero needs its own test because it would pass the
  // mask.
  return value != 0 && (value & (value - 1)) == 0;
}

void PutText(std::span<uint8_t> bytes, size_t offset, const char* text, size_t width) {
  // Blanks first, then the text without a terminator: "FAT12" in 8 bytes ends in three blanks, and
  // longer text is cut at the width.
  std::memset(bytes.data() + offset, ' ', width);
  std::memcpy(bytes.data() + offset, text, std::min(width, std::strlen(text)));
}

}  // namespace

std::span<const Geometry> StandardGeometries() {
  return kGeometries;
}

const Geometry& HighDensity35() {
  return kGeometries[3];
}

uint16_t Get16(std::span<const uint8_t> bytes, size_t offset) {
  // The low byte comes first: 0x40, 0x0B reads as 0x0B40, which is 2880.
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

uint32_t Get32(std::span<const uint8_t> bytes, size_t offset) {
  return Get16(bytes, offset) | uint32_t{Get16(bytes, offset + 2)} << 16;
}

void Put16(std::span<uint8_t> bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(std::span<uint8_t> bytes, size_t offset, uint32_t value) {
  Put16(bytes, offset, static_cast<uint16_t>(value));
  Put16(bytes, offset + 2, static_cast<uint16_t>(value >> 16));
}

LayoutOrFault ReadLayout(std::span<const uint8_t> boot, uint64_t mediumBytes) {
  // Must come first: it guarantees that the field offsets read below lie inside the span.
  if (boot.size() < kSectorBytes) return {std::nullopt, "the medium is shorter than a boot sector"};
  if (boot[boot::kJump] != 0xEB && boot[boot::kJump] != 0xE9) {
    return {std::nullopt, "no boot sector"};
  }
  Layout layout;
  layout.bytesPerSector = Get16(boot, boot::kBytesPerSector);
  layout.sectorsPerCluster = boot[boot::kSectorsPerCluster];
  const uint32_t reserved = Get16(boot, boot::kReservedSectors);
  layout.fatCount = boot[boot::kFatCount];
  layout.rootEntries = Get16(boot, boot::kRootEntries);
  const uint32_t sectorsPerFat = Get16(boot, boot::kSectorsPerFat);
  uint32_t total = Get16(boot, boot::kTotalSectors16);
  // A zero 16-bit count means that the total is in the 32-bit field.
  if (total == 0) total = Get32(boot, boot::kTotalSectors32);

  const uint32_t bps = layout.bytesPerSector;
  if (!PowerOfTwo(bps) || bps < 128 || bps > 4096 || !PowerOfTwo(layout.sectorsPerCluster) ||
      reserved == 0 || layout.fatCount == 0 || layout.fatCount > 4 || total == 0) {
    return {std::nullopt, "the boot sector's disk parameters are not valid"};
  }
  // FAT32 keeps its root in clusters and its FAT size further on.
  if (layout.rootEntries == 0 || sectorsPerFat == 0) {
    return {std::nullopt, "the disk is not a FAT12 diskette"};
  }
  // Tested apart from the range above, so a well-formed disk with another sector size gets its own
  // message.
  if (bps != kSectorBytes) return {std::nullopt, "the disk's sectors are not of 512 bytes"};
  // The root must fill whole sectors: 224 entries take 7168 bytes, or 14 sectors, while 100 would
  // take 3200 and end inside one.
  if (layout.rootEntries * dirent::kBytes % bps != 0) {
    return {std::nullopt, "the boot sector's disk parameters are not valid"};
  }
  layout.volumeBytes = uint64_t{total} * bps;
  // A medium larger than the volume is accepted; only a shorter one is refused.
  if (layout.volumeBytes > mediumBytes) return {std::nullopt, "the image is shorter than its disk"};
  const auto rootSectors = static_cast<uint32_t>(layout.rootEntries * dirent::kBytes / bps);
  // For 1.44 MB: 1 reserved + 2 * 9 FAT + 14 root sectors = 33, leaving 2880 - 33 = 2847 clusters
  // of one sector.
  const uint64_t dataSector = reserved + uint64_t{layout.fatCount} * sectorsPerFat + rootSectors;
  // Also keeps the unsigned subtraction below from wrapping.
  if (dataSector >= total) return {std::nullopt, "the boot sector leaves no room for data"};
  layout.clusterCount = static_cast<uint32_t>((total - dataSector) / layout.sectorsPerCluster);
  if (layout.clusterCount == 0 || layout.clusterCount > kMostClusters) {
    return {std::nullopt, "the disk is not a FAT12 diskette"};
  }
  layout.fatBytes = sectorsPerFat * bps;
  // Each FAT12 entry takes a byte and a half.
  if (uint64_t{layout.clusterCount + kFirstDataCluster} * 3 > uint64_t{layout.fatBytes} * 2) {
    return {std::nullopt, "the FAT is too small for the disk"};
  }
  layout.fatOffset = uint64_t{reserved} * bps;
  layout.rootOffset = layout.fatOffset + uint64_t{layout.fatCount} * layout.fatBytes;
  layout.dataOffset = dataSector * bps;
  return {layout, {}};
}

std::vector<uint8_t> BlankImage(const Geometry& geometry, uint32_t serial) {
  // The zero fill already makes the clusters free and the root directory empty.
  std::vector<uint8_t> image(size_t{geometry.totalSectors} * kSectorBytes, 0);
  std::span<uint8_t> boot(image.data(), kSectorBytes);
  // A jump over the parameters to code that asks the BIOS to boot from
  // elsewhere (int 18h) and then halts in a loop.
  const std::array<uint8_t, 3> jump = {0xEB, 0x3C, 0x90};
  // The jump counts from the byte after its operand: 2 + 0x3C = 62, which is kBootCode, so the two
  // must change together.
  std::copy(jump.begin(), jump.end(), boot.begin());
  PutText(boot, boot::kOemName, "MSDOS5.0", 8);
  Put16(boot, boot::kBytesPerSector, kSectorBytes);
  boot[boot::kSectorsPerCluster] = geometry.sectorsPerCluster;
  // The single reserved sector is also assumed by the FAT offsets in the loop below.
  Put16(boot, boot::kReservedSectors, 1);
  boot[boot::kFatCount] = 2;
  Put16(boot, boot::kRootEntries, geometry.rootEntries);
  // The total must fit in 16 bits, as the largest standard one, 5760, does; the 32-bit field stays
  // zero.
  Put16(boot, boot::kTotalSectors16, static_cast<uint16_t>(geometry.totalSectors));
  boot[boot::kMedia] = geometry.media;
  Put16(boot, boot::kSectorsPerFat, geometry.sectorsPerFat);
  Put16(boot, boot::kSectorsPerTrack, geometry.sectorsPerTrack);
  Put16(boot, boot::kHeads, geometry.heads);
  boot[boot::kExtendedSignature] = boot::kExtendedMark;
  Put32(boot, boot::kSerial, serial);
  PutText(boot, boot::kLabel, "NO NAME", 11);
  PutText(boot, boot::kFsType, "FAT12", 8);
  const std::array<uint8_t, 4> code = {0xCD, 0x18, 0xEB, 0xFE};
  std::copy(code.begin(), code.end(), boot.begin() + boot::kBootCode);
  boot[boot::kSignature] = 0x55;
  boot[boot::kSignature + 1] = 0xAA;

  // FAT entries 0 and 1: the media byte, then all ones.
  for (int copy = 0; copy < 2; ++copy) {
    // For 1.44 MB the copies start at bytes 512 and 512 * (1 + 9) = 5120.
    const size_t fat = kSectorBytes * (1 + size_t{geometry.sectorsPerFat} * copy);
    // Two 12-bit entries share three bytes: 0xF0, 0xFF, 0xFF hold 0xFF0 and 0xFFF.
    image[fat] = geometry.media;
    image[fat + 1] = 0xFF;
    image[fat + 2] = 0xFF;
  }
  return image;
}

}  // namespace qv::fat
