#pragma once
// A FAT12 volume on a block device: its FAT kept in memory, each directory
// read from the medium once and decoded, then kept current with every change
// made here (while the volume is open its medium is locked against other
// writers). Files are cluster chains. The whole volume is checked when it is
// opened, so that nothing later can follow a chain that loops, crosses
// another or leaves the disk.
//
// Writes go in the order that keeps the medium consistent at every moment:
// a file's data clusters first, then the FAT sectors that changed (each copy
// in turn), then its directory entry; a removal takes the entry away before
// its clusters are freed; no moment has two entries owning one cluster. A
// crash in between leaves at most clusters that no entry owns.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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
  // This entry's name and slots over the data, attributes and time of
  // `other`.
  Entry HoldingDataOf(const Entry& other) const;
};

// What makes a volume unusable; raised as error 72 with the reason.
DosError Damaged(const std::string& reason);

class Volume {
 public:
  // Reads the boot sector and the FAT copies and checks every chain the
  // directories reach. Raises Damaged() for a volume that is not sound.
  explicit Volume(BlockDevice& device);

  const Layout& layout() const { return layout_; }

  // The entries of a directory: no free slots, volume labels, "." or "..".
  std::vector<Entry> List(DirectoryId directory);
  // The entry named `name` by its long or its short name, ignoring case;
  // the exact spelling first.
  std::optional<Entry> Find(DirectoryId directory, std::string_view name);
  // The directories are read from the medium again at their next look.
  void ForgetDirectories() { folders_.clear(); }

  std::vector<uint32_t> Chain(uint32_t first) const;
  // Reads from a file of `chain` at `offset`; the range lies inside it.
  void Read(const std::vector<uint32_t>& chain, uint64_t offset, std::span<uint8_t> out);
  // Writes at `offset`, lengthening `chain` with free clusters linked in the
  // FAT held in memory (written by FlushFat). Raises 61 when none are left.
  void Write(std::vector<uint32_t>& chain, uint64_t offset, std::span<const uint8_t> data);
  // Frees clusters in the FAT held in memory.
  void Free(const std::vector<uint32_t>& chain);
  // Writes the FAT sectors that changed, to every copy.
  void FlushFat();

  // Writes the slots for `name` (the entry alone where the name is a short
  // one but for its letter case, else long-name slots and an alias too) and
  // returns the entry as stored. Raises 61 when the directory is full and
  // cannot grow.
  Entry AddEntry(DirectoryId directory, std::string_view name, const Entry& fields);
  // Writes the entry's own slot again (attributes, cluster, size, time).
  void RewriteEntry(DirectoryId directory, const Entry& entry);
  // Marks every slot of the entry free.
  void RemoveEntry(DirectoryId directory, const Entry& entry);
  // Gives `entry` of `from` the name `name` in `to`. Within one directory a
  // name that fits the entry's slots is one rewrite of them; otherwise the
  // old slots go before the new ones are written, so an interruption leaves
  // at worst clusters no entry owns, never two entries on one chain.
  Entry RenameEntry(DirectoryId from, const Entry& entry, DirectoryId to, std::string_view name);
  // `target` takes the data, attributes and time of `source`, whose entry
  // goes, and its own clusters are freed; in the same order as a rename.
  void ReplaceEntry(DirectoryId targetDirectory, const Entry& target, DirectoryId sourceDirectory,
                    const Entry& source);
  // A new empty directory inside `parent`; its cluster is written before
  // the entry that names it.
  Entry MakeDirectory(DirectoryId parent, std::string_view name, const Entry& fields);
  // Removes the directory `entry` of `parent` when its slots hold nothing
  // but "." and "..": its entry goes first, then its clusters are freed.
  // Raises 70 when it holds anything else.
  void RemoveDirectory(DirectoryId parent, const Entry& entry);

  uint64_t FreeBytes() const { return uint64_t{freeClusters_} * layout_.ClusterBytes(); }
  // Slots a new entry could take without the directory growing.
  size_t FreeSlots(DirectoryId directory);
  void Sync() { device_.Sync(); }

 private:
  // A directory as read and as changed since: its slots as on the medium,
  // the entries decoded from them, and indexes for the look-ups of a copy.
  struct Folder {
    std::vector<uint32_t> chain;  // empty for the root
    std::vector<uint8_t> bytes;
    std::map<size_t, Entry> entries;                              // by short slot
    std::unordered_map<std::string, std::vector<size_t>> byName;  // folded name -> short slots
    std::unordered_set<std::string> shortNames;
    size_t lowestFree = 0;  // no free slot lies before it
  };

  uint32_t FatEntry(uint32_t cluster) const { return fat_[cluster]; }
  void SetFat(uint32_t cluster, uint32_t value);
  void ReadFat();
  std::vector<uint16_t> DecodeFat(std::span<const uint8_t> bytes) const;
  // Why the FAT held in memory does not fit the directory tree; empty when
  // it does.
  std::string CheckChains();
  uint32_t AllocateCluster();
  Folder& Load(DirectoryId directory);
  void Index(Folder& folder, const Entry& entry);
  void Unindex(Folder& folder, const Entry& entry);
  void Vacate(Folder& folder, const Entry& entry);
  uint64_t SlotOffset(const Folder& folder, DirectoryId directory, size_t index) const;
  // False when the slots do not lie side by side on the medium.
  bool Contiguous(const Folder& folder, DirectoryId directory, size_t first, size_t count) const;
  void WriteSlots(DirectoryId directory, size_t first, std::span<const uint8_t> bytes);
  size_t FindFreeRun(DirectoryId directory, size_t count);
  void GrowDirectory(DirectoryId directory);
  // The slots naming `entry` as `name` in `directory`, and the entry with
  // its short name and case flags; `own` is a short name the entry may keep.
  std::vector<Slot> NameSlots(DirectoryId directory, std::string_view name, Entry& entry,
                              const ShortName* own);
  Entry Place(DirectoryId directory, std::vector<Slot> slots, Entry entry);
  void EncodeFat(std::vector<uint8_t>& bytes) const;

  BlockDevice& device_;
  Layout layout_;
  std::vector<uint8_t> fatBytes_;   // the FAT as read, for entries 0 and 1
  std::vector<uint16_t> fat_;       // one value per cluster number
  std::vector<bool> dirtySectors_;  // FAT sectors that changed since written
  uint32_t freeClusters_ = 0;
  uint32_t nextFree_ = kFirstDataCluster;
  bool fatChanged_ = false;
  std::map<DirectoryId, Folder> folders_;
};

}  // namespace qv::fat
