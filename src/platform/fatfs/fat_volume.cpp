/*
 * Unpacks the FAT into one value per cluster and refuses the volume unless the chains reached from
 * the root are sound. Directory work runs on slot numbers, which are turned into device offsets
 * through the root's fixed area or the directory's own chain. Changes to chains stay in memory
 * until FlushFat packs and writes them: callers of Write and Free must flush themselves, while
 * GrowDirectory and MakeDirectory flush on their own. Slot numbers in an Entry come from List or
 * AddEntry and hold while those slots stay untouched.
 */
#include "platform/fatfs/fat_volume.h"

#include <algorithm>

#include "platform/text/letter_case.h"

namespace qv::fat {
namespace {

// Short names are padded with spaces, so the space after one or two dots is what tells these
// entries from other names.
bool IsDotEntry(std::span<const uint8_t> slot) {
  return slot[0] == '.' && (slot[1] == ' ' || (slot[1] == '.' && slot[2] == ' '));
}

bool IsFreeSlot(uint8_t first) {
  return first == dirent::kEnd || first == dirent::kDeleted;
}

std::span<const uint8_t> SlotAt(const std::vector<uint8_t>& bytes, size_t index) {
  return std::span<const uint8_t>(bytes).subspan(index * dirent::kBytes, dirent::kBytes);
}

// The short slot of an entry, as written.
Slot EncodeShort(const Entry& entry) {
  Slot slot{};
  std::copy(entry.shortName.begin(), entry.shortName.end(), slot.begin());
  slot[dirent::kAttributes] = entry.attributes;
  slot[dirent::kCaseFlags] = entry.caseFlags;
  // An Entry carries a single stamp, so creation, access and write all receive it, also when an
  // existing entry is rewritten.
  Put16(slot, dirent::kCreateTime, entry.writeTime);
  Put16(slot, dirent::kCreateDate, entry.writeDate);
  Put16(slot, dirent::kAccessDate, entry.writeDate);
  Put16(slot, dirent::kWriteTime, entry.writeTime);
  Put16(slot, dirent::kWriteDate, entry.writeDate);
  Put16(slot, dirent::kFirstCluster, static_cast<uint16_t>(entry.firstCluster));
  Put32(slot, dirent::kSize, entry.size);
  return slot;
}

// A long name in the making, slot by slot from its last part down.
struct PendingLongName {
  std::u16string units;
  size_t firstSlot = 0;
  uint8_t expected = 0;  // the order number the next slot must carry
  uint8_t checksum = 0;
  bool complete = false;

  // Slots arrive with the highest number first. For a name of three slots, the flagged slot 3 sets
  // `expected` to 2, slot 2 lowers it to 1, and slot 1 brings it to 0 and completes the name. A
  // slot out of turn or with another checksum discards what was gathered.
  void Take(std::span<const uint8_t> slot, size_t index) {
    const uint8_t order = slot[dirent::kLongOrder];
    const uint8_t number = order & 0x1F;
    // A flagged slot starts a new name whatever was pending before.
    if (order & dirent::kLongLast) {
      *this = PendingLongName{};
      units = LongNameUnits(slot);
      firstSlot = index;
      checksum = slot[dirent::kLongChecksum];
      expected = static_cast<uint8_t>(number - 1);
      complete = number == 1;
      // Number 0 would have wrapped `expected` round to 255, so the name is dropped instead.
      if (number == 0) *this = PendingLongName{};
      return;
    }
    // `expected` is 0 both when no name was begun and when one is already complete; an unflagged
    // slot fits neither.
    if (expected == 0 || number != expected || slot[dirent::kLongChecksum] != checksum) {
      *this = PendingLongName{};
      return;
    }
    // This slot holds an earlier part of the name, so it goes in front.
    units = LongNameUnits(slot) + units;
    expected = static_cast<uint8_t>(expected - 1);
    complete = expected == 0;
  }
};

// The part of a transfer of `left` bytes at `at` that one device call can
// take: from its cluster on through the clusters that follow it on the disk.
struct Stretch {
  uint32_t cluster;
  uint64_t within;  // bytes into that cluster
  size_t bytes;
};

// With 1024-byte clusters, chain {5, 6, 9}, `at` 1500 and `left` 2000, the transfer starts 476
// bytes into cluster 6. Cluster 9 does not follow 6, so the stretch is 1024 - 476 = 548 bytes and
// the caller's next round begins at cluster 9. An offset beyond the chain makes chain.at throw.
Stretch StretchAt(const std::vector<uint32_t>& chain, uint64_t at, size_t left,
                  uint32_t clusterBytes) {
  const size_t index = static_cast<size_t>(at / clusterBytes);
  const uint64_t within = at % clusterBytes;
  size_t last = index;
  // Stops at a gap, at the chain's end, or once the clusters taken cover the bytes asked for.
  while (last + 1 < chain.size() && chain[last + 1] == chain[last] + 1 &&
         (last + 1 - index) * clusterBytes < left + within) {
    ++last;
  }
  const uint64_t run = uint64_t{last - index + 1} * clusterBytes - within;
  return Stretch{chain.at(index), within, static_cast<size_t>(std::min<uint64_t>(run, left))};
}

}  // namespace

DosError Damaged(const std::string& reason) {
  return DosError(err::kDiskError, reason);
}

std::string Entry::Name() const {
  return longName.empty() ? ShortText() : longName;
}

bool Entry::IsDirectory() const {
  return (attributes & 0x10) != 0;
}

Volume::Volume(BlockDevice& device) : device_(device) {
  const uint64_t size = device_.Size();
  std::vector<uint8_t> boot(kSectorBytes);
  if (size < kSectorBytes) throw Damaged("the medium is shorter than a boot sector");
  device_.ReadAt(0, boot);
  LayoutOrFault read = ReadLayout(boot, size);
  if (!read.layout) throw Damaged(read.fault);
  layout_ = *read.layout;

  fatBytes_.resize(layout_.fatBytes);
  device_.ReadAt(layout_.fatOffset, fatBytes_);
  const uint32_t entries = layout_.clusterCount + kFirstDataCluster;
  fat_.resize(entries);
  for (uint32_t cluster = 0; cluster < entries; ++cluster) {
    // Two 12-bit entries share three bytes. Entry 2 is the low 12 bits of the pair at byte 3,
    // entry 3 the high 12 bits of the pair at byte 4.
    const size_t at = cluster + cluster / 2;
    const uint16_t pair = Get16(fatBytes_, at);
    fat_[cluster] = static_cast<uint16_t>(cluster % 2 ? pair >> 4 : pair & 0xFFF);
  }
  // Must come last: the check lists directories, which needs both the layout and the unpacked FAT.
  CheckChains();
}

// Every chain a directory reaches must stay on the disk, end, and own its
// clusters alone; every file must fit in its chain.
void Volume::CheckChains() {
  // One map serves the whole volume, so a cluster shared by two chains shows up even when they
  // belong to different directories.
  std::vector<bool> owned(fat_.size(), false);
  // Claims the clusters of a chain and returns how many there are. The range test comes first
  // because it guards the index into `owned`.
  auto walk = [&](uint32_t first) {
    size_t length = 0;
    for (uint32_t cluster = first;;) {
      if (!layout_.IsDataCluster(cluster)) throw Damaged("a FAT chain leaves the disk");
      if (owned[cluster]) throw Damaged("FAT chains loop or cross");
      owned[cluster] = true;
      ++length;
      const uint32_t next = FatEntry(cluster);
      if (next >= kEndMarks) break;
      if (next == 0 || next == kBadCluster) throw Damaged("a FAT chain runs into a free cluster");
      cluster = next;
    }
    return length;
  };
  // A stack of directories still to list. A directory is pushed after its chain was walked, and a
  // second visit to an owned cluster raises, so a directory that points back to an ancestor cannot
  // keep this loop going.
  std::vector<DirectoryId> pending = {kRoot};
  while (!pending.empty()) {
    const DirectoryId directory = pending.back();
    pending.pop_back();
    for (const Entry& entry : List(directory)) {
      if (entry.attributes & dirent::kVolumeLabel) continue;
      if (entry.IsDirectory()) {
        if (entry.firstCluster == 0) throw Damaged("a directory has no cluster");
        walk(entry.firstCluster);
        pending.push_back(entry.firstCluster);
        continue;
      }
      // An empty file owns no cluster, so there is no chain to walk.
      if (entry.firstCluster == 0) {
        if (entry.size != 0) throw Damaged("a file is longer than its FAT chain");
        continue;
      }
      // Three clusters of 1024 bytes hold a file of up to 3072 bytes; 3073 is refused.
      const uint64_t room = uint64_t{walk(entry.firstCluster)} * layout_.ClusterBytes();
      if (entry.size > room) throw Damaged("a file is longer than its FAT chain");
    }
  }
}

// The end mark is no data cluster and ends the walk; the length limit ends it even if the FAT in
// memory held a loop. A first cluster of 0 gives an empty chain.
std::vector<uint32_t> Volume::Chain(uint32_t first) const {
  std::vector<uint32_t> chain;
  for (uint32_t cluster = first; layout_.IsDataCluster(cluster) && chain.size() < fat_.size();
       cluster = FatEntry(cluster)) {
    chain.push_back(cluster);
  }
  return chain;
}

size_t Volume::SlotCount(DirectoryId directory) const {
  if (directory == kRoot) return layout_.rootEntries;
  return Chain(directory).size() * (layout_.ClusterBytes() / dirent::kBytes);
}

// With 1024-byte clusters there are 32 slots to a cluster, so slot 40 lies in the chain's second
// cluster, 256 bytes in. The chain is followed anew on each call outside the root, and an index
// beyond it throws.
uint64_t Volume::SlotOffset(DirectoryId directory, size_t index) const {
  if (directory == kRoot) return layout_.rootOffset + index * dirent::kBytes;
  const size_t perCluster = layout_.ClusterBytes() / dirent::kBytes;
  const std::vector<uint32_t> chain = Chain(directory);
  return layout_.ClusterOffset(chain.at(index / perCluster)) + index % perCluster * dirent::kBytes;
}

// The root has a fixed area of its own outside the clusters, so it is read without a chain.
std::vector<uint8_t> Volume::ReadSlots(DirectoryId directory) {
  if (directory == kRoot) {
    std::vector<uint8_t> bytes(size_t{layout_.rootEntries} * dirent::kBytes);
    device_.ReadAt(layout_.rootOffset, bytes);
    return bytes;
  }
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> chain = Chain(directory);
  const uint64_t length = uint64_t{chain.size()} * layout_.ClusterBytes();
  bytes.resize(length);
  Read(chain, 0, bytes);
  return bytes;
}

void Volume::WriteSlots(DirectoryId directory, size_t first, std::span<const uint8_t> bytes) {
  // Slots that lie side by side on the medium go in one write.
  size_t done = 0;
  while (done < bytes.size()) {
    const size_t index = first + done / dirent::kBytes;
    const uint64_t offset = SlotOffset(directory, index);
    size_t run = dirent::kBytes;
    // The length is tested first, so no offset is asked for a slot beyond the data. `bytes` must
    // be a whole number of slots.
    while (done + run < bytes.size() &&
           SlotOffset(directory, index + run / dirent::kBytes) == offset + run) {
      run += dirent::kBytes;
    }
    device_.WriteAt(offset, bytes.subspan(done, run));
    done += run;
  }
}

std::vector<Entry> Volume::List(DirectoryId directory) {
  const std::vector<uint8_t> bytes = ReadSlots(directory);
  std::vector<Entry> entries;
  PendingLongName pending;
  const size_t count = bytes.size() / dirent::kBytes;
  for (size_t index = 0; index < count; ++index) {
    const std::span<const uint8_t> slot = SlotAt(bytes, index);
    // Slots after the end mark may hold stale bytes and are not looked at.
    if (slot[0] == dirent::kEnd) break;
    if (slot[0] == dirent::kDeleted) {
      // A long name counts only when its slots run unbroken up to the short slot; a deleted slot
      // between them cuts the link.
      pending = PendingLongName{};
      continue;
    }
    // Tested before the volume label, whose bit is also set in the long-name mark.
    if (slot[dirent::kAttributes] == dirent::kLongNameMark) {
      pending.Take(slot, index);
      continue;
    }
    if (IsDotEntry(slot) || (slot[dirent::kAttributes] & dirent::kVolumeLabel)) {
      pending = PendingLongName{};
      continue;
    }
    Entry entry;
    std::copy(slot.begin(), slot.begin() + dirent::kNameBytes, entry.shortName.begin());
    entry.caseFlags = slot[dirent::kCaseFlags];
    entry.attributes = slot[dirent::kAttributes];
    entry.firstCluster = Get16(slot, dirent::kFirstCluster);
    entry.size = Get32(slot, dirent::kSize);
    entry.writeTime = Get16(slot, dirent::kWriteTime);
    entry.writeDate = Get16(slot, dirent::kWriteDate);
    entry.firstSlot = index;
    // The checksum ties the long name to this short name. Without a match the entry is listed
    // under its short name and covers its own slot alone.
    if (pending.complete && pending.checksum == ShortNameChecksum(slot)) {
      entry.longName = FromUtf16(pending.units);
      entry.firstSlot = pending.firstSlot;
    }
    // Long-name slots 4 and 5 before a short slot 6 give firstSlot 4 and slotCount 3, which leads
    // ShortSlot back to 6.
    entry.slotCount = index - entry.firstSlot + 1;
    pending = PendingLongName{};
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<Entry> Volume::Find(DirectoryId directory, std::string_view name) {
  const std::string folded = FoldNameCase(name);
  std::optional<Entry> blind;
  for (Entry& entry : List(directory)) {
    if (entry.longName == name || entry.ShortText() == name) return std::move(entry);
    // The first match that ignores case is kept while the search goes on, since an exact spelling
    // further down takes precedence.
    if (!blind &&
        (FoldNameCase(entry.longName) == folded || FoldNameCase(entry.ShortText()) == folded)) {
      blind = std::move(entry);
    }
  }
  return blind;
}

void Volume::Read(const std::vector<uint32_t>& chain, uint64_t offset, std::span<uint8_t> out) {
  const uint32_t clusterBytes = layout_.ClusterBytes();
  size_t done = 0;
  while (done < out.size()) {
    // Clusters that follow each other on the disk are read at once.
    const Stretch stretch = StretchAt(chain, offset + done, out.size() - done, clusterBytes);
    device_.ReadAt(layout_.ClusterOffset(stretch.cluster) + stretch.within,
                   out.subspan(done, stretch.bytes));
    done += stretch.bytes;
  }
}

// Goes round the data clusters once, starting behind the last one tried, and wraps to the first.
// The cluster is marked as a chain's end at once, so a second call cannot hand it out again;
// linking it to a predecessor is left to the caller.
uint32_t Volume::AllocateCluster() {
  const uint32_t end = layout_.clusterCount + kFirstDataCluster;
  for (uint32_t tried = 0; tried < layout_.clusterCount; ++tried) {
    const uint32_t cluster = nextFree_;
    nextFree_ = nextFree_ + 1 < end ? nextFree_ + 1 : kFirstDataCluster;
    if (fat_[cluster] == 0) {
      fat_[cluster] = static_cast<uint16_t>(kEndOfChain);
      fatChanged_ = true;
      return cluster;
    }
  }
  throw DosError(err::kDiskFull);
}

void Volume::Write(std::vector<uint32_t>& chain, uint64_t offset, std::span<const uint8_t> data) {
  const uint32_t clusterBytes = layout_.ClusterBytes();
  const uint64_t end = offset + data.size();
  // The chain is lengthened before any data is written, so a full disk raises with the file's
  // contents untouched. With two 1024-byte clusters and an end at 2500, one more cluster is added.
  while (uint64_t{chain.size()} * clusterBytes < end) {
    const uint32_t cluster = AllocateCluster();
    // An empty chain has no predecessor to link from: the caller must store the chain's first
    // cluster in the entry.
    if (!chain.empty()) fat_[chain.back()] = static_cast<uint16_t>(cluster);
    chain.push_back(cluster);
  }
  size_t done = 0;
  while (done < data.size()) {
    const Stretch stretch = StretchAt(chain, offset + done, data.size() - done, clusterBytes);
    device_.WriteAt(layout_.ClusterOffset(stretch.cluster) + stretch.within,
                    data.subspan(done, stretch.bytes));
    done += stretch.bytes;
  }
}

void Volume::Free(const std::vector<uint32_t>& chain) {
  for (uint32_t cluster : chain) {
    // Keeps FAT entries 0 and 1, which belong to no file, from being overwritten.
    if (layout_.IsDataCluster(cluster)) fat_[cluster] = 0;
  }
  if (!chain.empty()) fatChanged_ = true;
}

// Packs the values back over the bytes as read. Each pair also holds four bits of a neighbour,
// which the mask preserves: for cluster 3 the low four bits at byte 4 belong to cluster 2.
// Starting at the first data cluster leaves entries 0 and 1 as they were.
void Volume::EncodeFat(std::vector<uint8_t>& bytes) const {
  for (uint32_t cluster = kFirstDataCluster; cluster < fat_.size(); ++cluster) {
    const size_t at = cluster + cluster / 2;
    uint16_t pair = Get16(bytes, at);
    const uint16_t value = fat_[cluster];
    pair = cluster % 2 ? static_cast<uint16_t>((pair & 0x000F) | value << 4)
                       : static_cast<uint16_t>((pair & 0xF000) | value);
    Put16(bytes, at, pair);
  }
}

void Volume::FlushFat() {
  if (!fatChanged_) return;
  EncodeFat(fatBytes_);
  // The copies lie one after the other: one write keeps them alike.
  std::vector<uint8_t> copies;
  copies.reserve(fatBytes_.size() * layout_.fatCount);
  for (uint32_t copy = 0; copy < layout_.fatCount; ++copy) {
    copies.insert(copies.end(), fatBytes_.begin(), fatBytes_.end());
  }
  device_.WriteAt(layout_.fatOffset, copies);
  // Cleared after the write, so that a write that throws leaves the change pending for the next
  // flush.
  fatChanged_ = false;
}

// Returns the first slot of `count` adjacent free ones, growing the directory until they exist.
// AllocateCluster raises when the disk is full, which ends the growing.
size_t Volume::FindFreeRun(DirectoryId directory, size_t count) {
  while (true) {
    const std::vector<uint8_t> bytes = ReadSlots(directory);
    const size_t slots = bytes.size() / dirent::kBytes;
    size_t run = 0;
    bool pastEnd = false;
    for (size_t index = 0; index < slots; ++index) {
      const uint8_t first = bytes[index * dirent::kBytes];
      // Once the end mark is met, later slots count as free whatever their first byte says.
      pastEnd = pastEnd || first == dirent::kEnd;
      run = pastEnd || IsFreeSlot(first) ? run + 1 : 0;
      if (run < count) continue;
      // Readers stop at the first end mark: whatever lies after it must not
      // come to light behind the new entry.
      const size_t after = index + 1;
      if (pastEnd && after < slots && bytes[after * dirent::kBytes] != dirent::kEnd) {
        const std::vector<uint8_t> end(dirent::kBytes, 0);
        WriteSlots(directory, after, end);
      }
      // Three slots completed at index 7 start at index 5.
      return index + 1 - count;
    }
    // The root's area has a fixed size and cannot take another cluster.
    if (directory == kRoot) throw DosError(err::kDiskFull);
    // The slots are read again from the start, so free ones at the old end join those of the new
    // cluster into one run.
    GrowDirectory(directory);
  }
}

// A directory grows by one cluster of free slots, written before the FAT
// links it in.
void Volume::GrowDirectory(DirectoryId directory) {
  std::vector<uint32_t> chain = Chain(directory);
  const uint32_t cluster = AllocateCluster();
  // A zero first byte is the end mark, so the whole new cluster reads as free.
  const std::vector<uint8_t> zeros(layout_.ClusterBytes(), 0);
  device_.WriteAt(layout_.ClusterOffset(cluster), zeros);
  fat_[chain.back()] = static_cast<uint16_t>(cluster);
  FlushFat();
}

// Takes attributes, cluster, size and stamp from `fields`, but makes the name anew. The name
// itself is not looked up, so the caller must already know that it is not in use.
Entry Volume::AddEntry(DirectoryId directory, std::string_view name, const Entry& fields) {
  Entry entry = fields;
  entry.longName.clear();
  entry.caseFlags = 0;
  std::vector<Slot> slots;
  if (auto exact = ExactShortName(name)) {
    entry.shortName = *exact;
  } else {
    // The alias has to differ from the short names already in this directory.
    const std::vector<Entry> present = List(directory);
    entry.shortName = ShortAlias(name, [&](const ShortName& candidate) {
      return std::any_of(present.begin(), present.end(),
                         [&](const Entry& other) { return other.shortName == candidate; });
    });
    entry.longName = std::string(name);
    slots = LongNameSlots(name, ShortNameChecksum(entry.shortName));
  }
  // The short slot goes straight after the long-name slots, where List expects it. A name of 16
  // characters takes two long-name slots of up to 13 each, so three slots are needed in all.
  slots.push_back(EncodeShort(entry));
  entry.slotCount = slots.size();
  entry.firstSlot = FindFreeRun(directory, slots.size());
  std::vector<uint8_t> bytes;
  for (const Slot& slot : slots) bytes.insert(bytes.end(), slot.begin(), slot.end());
  WriteSlots(directory, entry.firstSlot, bytes);
  return entry;
}

// The short name must be unchanged: the long-name slots stay as they are and carry its checksum.
void Volume::RewriteEntry(DirectoryId directory, const Entry& entry) {
  const Slot slot = EncodeShort(entry);
  WriteSlots(directory, entry.ShortSlot(), slot);
}

// Replaces just the first byte of each slot and leaves the clusters alone; the caller frees the
// chain afterwards.
void Volume::RemoveEntry(DirectoryId directory, const Entry& entry) {
  std::vector<uint8_t> bytes = ReadSlots(directory);
  const auto from = static_cast<std::ptrdiff_t>(entry.firstSlot * dirent::kBytes);
  const auto to = static_cast<std::ptrdiff_t>((entry.ShortSlot() + 1) * dirent::kBytes);
  std::vector<uint8_t> run(bytes.begin() + from, bytes.begin() + to);
  for (size_t at = 0; at < run.size(); at += dirent::kBytes) run[at] = dirent::kDeleted;
  WriteSlots(directory, entry.firstSlot, run);
}

Entry Volume::MakeDirectory(DirectoryId parent, std::string_view name, const Entry& fields) {
  const uint32_t cluster = AllocateCluster();
  // The zeros behind the two dot entries act as the end mark of the new directory.
  std::vector<uint8_t> bytes(layout_.ClusterBytes(), 0);
  Entry dot = fields;
  dot.attributes = 0x10;
  dot.shortName.fill(' ');
  dot.shortName[0] = '.';
  dot.firstCluster = cluster;
  dot.size = 0;
  const Slot self = EncodeShort(dot);
  dot.shortName[1] = '.';
  // The root's id is 0, which is also what FAT stores in ".." for a parent that is the root.
  dot.firstCluster = parent;
  const Slot up = EncodeShort(dot);
  std::copy(self.begin(), self.end(), bytes.begin());
  std::copy(up.begin(), up.end(), bytes.begin() + dirent::kBytes);
  device_.WriteAt(layout_.ClusterOffset(cluster), bytes);
  // The cluster must be marked used on the medium before an entry names it.
  FlushFat();
  Entry entry = fields;
  entry.attributes = 0x10;
  entry.firstCluster = cluster;
  entry.size = 0;
  return AddEntry(parent, name, entry);
}

// With 32 slots, one deleted at 3 and the end mark at 10, the result is 1 + 22 = 23. Deleted slots
// count wherever they lie, adjacent or not.
size_t Volume::FreeSlots(DirectoryId directory) {
  const std::vector<uint8_t> bytes = ReadSlots(directory);
  size_t free = 0;
  for (size_t at = 0; at < bytes.size(); at += dirent::kBytes) {
    if (bytes[at] == dirent::kEnd) return free + (bytes.size() - at) / dirent::kBytes;
    if (bytes[at] == dirent::kDeleted) ++free;
  }
  return free;
}

// Counts from the FAT in memory, so clusters freed but not yet flushed are included; bad clusters
// are not, their value being nonzero.
uint64_t Volume::FreeBytes() const {
  uint64_t free = 0;
  for (uint32_t cluster = kFirstDataCluster; cluster < fat_.size(); ++cluster) {
    if (fat_[cluster] == 0) ++free;
  }
  return free * layout_.ClusterBytes();
}

}  // namespace qv::fat
