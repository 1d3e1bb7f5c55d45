#pragma once
// A FAT12 volume on a block device: its FAT kept in memory, its directories
// read from the medium on each look, files as cluster chains. The whole
// volume is checked when it is opened, so that nothing later can follow a
// chain that loops, crosses another or leaves the disk.
//
// Writes go in the order that keeps the medium consistent at every moment:
// a file's data clusters first, then the FAT copies, then its directory
// entry; a removal takes the entry away before its clusters are freed. A
// crash in between leaves at most clusters that no entry owns.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fatfs/block_device.h"
#include "platform/fatfs/fat_layout.h"
#include "platform/fatfs/fat_names.h"
#include "platform/fs/dos_error.h"

namespace qv::fat {

// A directory is known by its first cluster; the root by 0.
using DirectoryId = uint32_t;
inline constexpr DirectoryId kRoot = 0;

struct Entry {
  std::string longName;  // empty when the entry has none
  ShortName shortName{};
  uint8_t caseFlags = 0;
  uint8_t attributes = 0;
  uint32_t firstCluster = 0;
  uint32_t size = 0;
  uint16_t writeTime = 0;
  uint16_t writeDate = 0;
  size_t firstSlot = 0;  // the first of its slots, long-name slots included
  size_t slotCount = 1;

  // The long name, else the short one.
  std::string Name() const;
  std::string ShortText() const { return ShortNameText(shortName, caseFlags); }
  bool IsDirectory() const;
  size_t ShortSlot() const { return firstSlot + slotCount - 1; }
};

// What makes a volume unusable; raised as error 72 with the reason.
DosError Damaged(const std::string& reason);

class Volume {
 public:
  // Reads the boot sector and the FAT and checks every chain the
  // directories reach. Raises Damaged() for a volume that is not sound.
  explicit Volume(BlockDevice& device);

  const Layout& layout() const { return layout_; }

  // The entries of a directory: no free slots, volume labels, "." or "..".
  std::vector<Entry> List(DirectoryId directory);
  // The entry named `name` by its long or its short name, ignoring case;
  // the exact spelling first.
  std::optional<Entry> Find(DirectoryId directory, std::string_view name);

  std::vector<uint32_t> Chain(uint32_t first) const;
  // Reads from a file of `chain` at `offset`; the range lies inside it.
  void Read(const std::vector<uint32_t>& chain, uint64_t offset, std::span<uint8_t> out);
  // Writes at `offset`, lengthening `chain` with free clusters linked in the
  // FAT held in memory (written by FlushFat). Raises 61 when none are left.
  void Write(std::vector<uint32_t>& chain, uint64_t offset, std::span<const uint8_t> data);
  // Frees clusters in the FAT held in memory.
  void Free(const std::vector<uint32_t>& chain);
  // Writes every FAT copy when the FAT changed.
  void FlushFat();

  // Writes the long-name slots and the entry for `name` (an alias made when
  // the name is not a short one) and returns it as stored. Raises 61 when
  // the directory is full and cannot grow.
  Entry AddEntry(DirectoryId directory, std::string_view name, const Entry& fields);
  // Writes the entry's own slot again (attributes, cluster, size, time).
  void RewriteEntry(DirectoryId directory, const Entry& entry);
  // Marks every slot of the entry free.
  void RemoveEntry(DirectoryId directory, const Entry& entry);
  // A new empty directory inside `parent`; its cluster is written before
  // the entry that names it.
  Entry MakeDirectory(DirectoryId parent, std::string_view name, const Entry& fields);

  uint64_t FreeBytes() const;
  // Slots a new entry could take without the directory growing.
  size_t FreeSlots(DirectoryId directory);
  void Sync() { device_.Sync(); }

 private:
  uint32_t FatEntry(uint32_t cluster) const { return fat_[cluster]; }
  void CheckChains();
  uint32_t AllocateCluster();
  size_t SlotCount(DirectoryId directory) const;
  uint64_t SlotOffset(DirectoryId directory, size_t index) const;
  std::vector<uint8_t> ReadSlots(DirectoryId directory);
  void WriteSlots(DirectoryId directory, size_t first, std::span<const uint8_t> bytes);
  size_t FindFreeRun(DirectoryId directory, size_t count);
  void GrowDirectory(DirectoryId directory);
  void EncodeFat(std::vector<uint8_t>& bytes) const;

  BlockDevice& device_;
  Layout layout_;
  std::vector<uint8_t> fatBytes_;  // the first FAT as read, for entries 0 and 1
  std::vector<uint16_t> fat_;      // one value per cluster number
  uint32_t nextFree_ = kFirstDataCluster;
  bool fatChanged_ = false;
};

}  // namespace qv::fat
