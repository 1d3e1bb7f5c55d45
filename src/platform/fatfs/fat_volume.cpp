/*
 * Reads and changes a FAT volume with 12-bit entries on a block device. The constructor reads the
 * layout, picks a FAT copy and walks the directory tree, throwing if it finds damage. `Load` keeps
 * a directory's bytes and name maps in `folders_`; `WriteSlots` changes the medium and those
 * bytes, then `Index` and `Unindex` bring the maps in line. Cluster changes stay in memory until
 * `FlushFat`: `Write` and `Free` leave that call to their caller, while growing, making, removing
 * and replacing do it themselves. An `Entry` is handed out as a copy, whose slot numbers must
 * still be current when it comes back.
 */
#include "platform/fatfs/fat_volume.h"

#include <algorithm>

#include "platform/text/letter_case.h"

namespace qv::fat {
namespace {

// The first bytes are enough to tell, since the names made by `ExactShortName` and `ShortAlias`
// never begin with a dot.
bool IsDotEntry(std::span<const uint8_t> slot) {
  return slot[0] == '.' && (slot[1] == ' ' || (slot[1] == '.' && slot[2] == ' '));
}

// An end mark also frees the slots after it, whatever they hold. This test sees a single slot, so
// `FindFreeRun` carries that on in `pastEnd`.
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
  // A new slot has no creation or access date of its own and takes the write stamp.
  Put16(slot, dirent::kCreateTime, entry.writeTime);
  Put16(slot, dirent::kCreateDate, entry.writeDate);
  Put16(slot, dirent::kAccessDate, entry.writeDate);
  Put16(slot, dirent::kWriteTime, entry.writeTime);
  Put16(slot, dirent::kWriteDate, entry.writeDate);
  Put16(slot, dirent::kFirstCluster, static_cast<uint16_t>(entry.firstCluster));
  Put32(slot, dirent::kSize, entry.size);
  return slot;
}

// The slot at `index` as stored.
Slot ShortSlotOf(const std::vector<uint8_t>& bytes, size_t index) {
  Slot slot{};
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(index * dirent::kBytes), dirent::kBytes,
              slot.begin());
  return slot;
}

// The fields of the entry written into its stored short slot; the rest of
// the slot (its creation time among them) stays as it was.
void PatchShort(Slot& slot, const Entry& entry) {
  std::copy(entry.shortName.begin(), entry.shortName.end(), slot.begin());
  slot[dirent::kAttributes] = entry.attributes;
  slot[dirent::kCaseFlags] = entry.caseFlags;
  Put16(slot, dirent::kWriteTime, entry.writeTime);
  Put16(slot, dirent::kWriteDate, entry.writeDate);
  Put16(slot, dirent::kFirstCluster, static_cast<uint16_t>(entry.firstCluster));
  Put32(slot, dirent::kSize, entry.size);
}

// A long name in the making, slot by slot from its last part down.
struct PendingLongName {
  std::u16string units;
  // The slot of the name's last part, which comes lowest in the directory; it becomes the entry's
  // `firstSlot`.
  size_t firstSlot = 0;
  uint8_t expected = 0;  // the order number the next slot must carry
  uint8_t checksum = 0;
  bool complete = false;

  // Parts arrive last first. A name in three parts comes as 3 with `kLongLast`, then 2, then 1,
  // while `expected` runs 2, 1, 0. A slot out of order or with another checksum drops the whole
  // name, and the entry is left with its short one.
  void Take(std::span<const uint8_t> slot, size_t index) {
    const uint8_t order = slot[dirent::kLongOrder];
    const uint8_t number = order & 0x1F;
    if (order & dirent::kLongLast) {
      *this = PendingLongName{};
      units = LongNameUnits(slot);
      firstSlot = index;
      checksum = slot[dirent::kLongChecksum];
      expected = static_cast<uint8_t>(number - 1);
      complete = number == 1;
      // Part numbers start at 1; a 0 would leave `expected` at 255 after the cast.
      if (number == 0) *this = PendingLongName{};
      return;
    }
    // `expected` is 0 both before a name has begun and after it is complete, so a stray slot is
    // refused in either state.
    if (expected == 0 || number != expected || slot[dirent::kLongChecksum] != checksum) {
      *this = PendingLongName{};
      return;
    }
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

// With 1024-byte clusters, the chain 5, 6, 9 and 2000 bytes wanted at 1000, the first call returns
// cluster 5, 1000 bytes in, for 1048 bytes, since 6 follows 5. The next call returns cluster 9 for
// the last 952.
Stretch StretchAt(const std::vector<uint32_t>& chain, uint64_t at, size_t left,
                  uint32_t clusterBytes) {
  const size_t index = static_cast<size_t>(at / clusterBytes);
  const uint64_t within = at % clusterBytes;
  size_t last = index;
  // The second test stops the count once the clusters so far reach the end of the transfer.
  while (last + 1 < chain.size() && chain[last + 1] == chain[last] + 1 &&
         (last + 1 - index) * clusterBytes < left + within) {
    ++last;
  }
  const uint64_t run = uint64_t{last - index + 1} * clusterBytes - within;
  // `at` throws for an offset past the chain, so callers need a chain that covers the whole
  // transfer.
  return Stretch{chain.at(index), within, static_cast<size_t>(std::min<uint64_t>(run, left))};
}

}  // namespace

DosError Damaged(const std::string& reason) {
  return DosError(err::kDiskError, reason);
}

std::string Entry::Name() const {
  return longName.empty() ? ShortText() : longName;
}

// The result keeps this entry's names and slots but describes the other's clusters; `ReplaceEntry`
// writes it over the target.
Entry Entry::HoldingDataOf(const Entry& other) const {
  Entry taken = *this;
  taken.attributes = other.attributes;
  taken.firstCluster = other.firstCluster;
  taken.size = other.size;
  taken.writeTime = other.writeTime;
  taken.writeDate = other.writeDate;
  return taken;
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
  ReadFat();
}

std::vector<uint16_t> Volume::DecodeFat(std::span<const uint8_t> bytes) const {
  // The entries before the first data cluster are decoded too, so a cluster number is its own
  // index into `fat_`.
  const uint32_t entries = layout_.clusterCount + kFirstDataCluster;
  std::vector<uint16_t> fat(entries);
  for (uint32_t cluster = 0; cluster < entries; ++cluster) {
    // Two entries share three bytes: cluster 4 starts at byte 6 and takes the low 12 bits of the
    // pair, cluster 5 starts at byte 7 and takes the high 12.
    const size_t at = cluster + cluster / 2;
    const uint16_t pair = Get16(bytes, at);
    fat[cluster] = static_cast<uint16_t>(cluster % 2 ? pair >> 4 : pair & 0xFFF);
  }
  return fat;
}

// Every copy of the FAT is read. Copies that differ tell of a write torn
// between them: the first copy that fits the directory tree is the FAT, and
// the first change writes it whole over the others.
void Volume::ReadFat() {
  std::vector<std::vector<uint8_t>> copies(layout_.fatCount,
                                           std::vector<uint8_t>(layout_.fatBytes));
  for (uint32_t copy = 0; copy < layout_.fatCount; ++copy) {
    device_.ReadAt(layout_.fatOffset + uint64_t{copy} * layout_.fatBytes, copies[copy]);
  }
  const bool alike =
      std::all_of(copies.begin(), copies.end(),
                  [&](const std::vector<uint8_t>& copy) { return copy == copies[0]; });
  // When the copies differ, each sector counts as changed, but `fatChanged_` is not set here:
  // nothing is written until a cluster changes.
  dirtySectors_.assign(layout_.fatBytes / layout_.bytesPerSector, !alike);
  std::string fault;
  for (uint32_t copy = 0; copy < layout_.fatCount; ++copy) {
    fatBytes_ = copies[copy];
    fat_ = DecodeFat(fatBytes_);
    // Directories loaded for the previous copy followed its chains and must not serve this one.
    folders_.clear();
    fault = CheckChains();
    if (fault.empty() || alike) break;
  }
  if (!fault.empty() && !alike) fault = "the FAT copies differ and none fits the directories";
  if (!fault.empty()) throw Damaged(fault);
  // Counted once, from the chosen copy; from here on `SetFat` keeps the number in step.
  freeClusters_ =
      static_cast<uint32_t>(std::count(fat_.begin() + kFirstDataCluster, fat_.end(), uint16_t{0}));
}

// Every chain a directory reaches must stay on the disk, end, and own its
// clusters alone; every file must fit in its chain; every directory must
// begin with its "." and ".." entries (a file marked as one must not be
// written into as a directory).
std::string Volume::CheckChains() {
  // Shared by the walks of all entries, so it shows up a chain that loops into itself as well as
  // two entries that share a cluster.
  std::vector<bool> owned(fat_.size(), false);
  std::string fault;
  // Returns the number of clusters, or 0 with `fault` set; callers look at `fault` before they use
  // the number.
  auto walk = [&](uint32_t first) -> size_t {
    size_t length = 0;
    for (uint32_t cluster = first;;) {
      if (!layout_.IsDataCluster(cluster)) {
        fault = "a FAT chain leaves the disk";
        return 0;
      }
      if (owned[cluster]) {
        fault = "FAT chains loop or cross";
        return 0;
      }
      owned[cluster] = true;
      ++length;
      const uint32_t next = FatEntry(cluster);
      if (next >= kEndMarks) break;
      if (next == 0 || next == kBadCluster) {
        fault = "a FAT chain runs into a free cluster";
        return 0;
      }
      cluster = next;
    }
    return length;
  };
  // A stack instead of recursion. It runs empty because a directory is pushed only after its
  // clusters were marked in `owned`, which no second entry can pass.
  std::vector<DirectoryId> pending = {kRoot};
  while (!pending.empty()) {
    const DirectoryId directory = pending.back();
    pending.pop_back();
    for (const Entry& entry : List(directory)) {
      if (entry.IsDirectory()) {
        if (entry.firstCluster == 0) return "a directory has no cluster";
        // The walk has to come before `Load`, which then follows a chain known to end.
        walk(entry.firstCluster);
        if (!fault.empty()) return fault;
        const std::vector<uint8_t>& slots = Load(entry.firstCluster).bytes;
        const bool dots = slots.size() >= 2 * dirent::kBytes &&
                          std::equal(slots.begin(), slots.begin() + 11, ".          ") &&
                          std::equal(slots.begin() + 32, slots.begin() + 43, "..         ");
        if (entry.size != 0 || !dots) return "a file is marked as a directory";
        pending.push_back(entry.firstCluster);
        continue;
      }
      if (entry.firstCluster == 0) {
        if (entry.size != 0) return "a file is longer than its FAT chain";
        continue;
      }
      const uint64_t room = uint64_t{walk(entry.firstCluster)} * layout_.ClusterBytes();
      if (!fault.empty()) return fault;
      // The chain may be longer than the file needs but not shorter: two 1024-byte clusters hold
      // 2048 bytes, so a size of 2049 fails.
      if (entry.size > room) return "a file is longer than its FAT chain";
    }
  }
  return {};
}

std::vector<uint32_t> Volume::Chain(uint32_t first) const {
  std::vector<uint32_t> chain;
  // Stops at the first value that is no data cluster, so a `first` of that kind gives an empty
  // chain. The bound on the length ends a chain that loops.
  for (uint32_t cluster = first; layout_.IsDataCluster(cluster) && chain.size() < fat_.size();
       cluster = FatEntry(cluster)) {
    chain.push_back(cluster);
  }
  return chain;
}

Volume::Folder& Volume::Load(DirectoryId directory) {
  if (const auto found = folders_.find(directory); found != folders_.end()) return found->second;
  Folder folder;
  // The root has a fixed area instead of clusters, so its `chain` stays empty and it can't grow.
  if (directory == kRoot) {
    folder.bytes.resize(size_t{layout_.rootEntries} * dirent::kBytes);
    device_.ReadAt(layout_.rootOffset, folder.bytes);
  } else {
    folder.chain = Chain(directory);
    folder.bytes.resize(folder.chain.size() * layout_.ClusterBytes());
    Read(folder.chain, 0, folder.bytes);
  }
  PendingLongName pending;
  const size_t count = folder.bytes.size() / dirent::kBytes;
  for (size_t index = 0; index < count; ++index) {
    const std::span<const uint8_t> slot = SlotAt(folder.bytes, index);
    if (slot[0] == dirent::kEnd) break;
    if (slot[0] == dirent::kDeleted) {
      pending = PendingLongName{};
      continue;
    }
    // Tested before the volume label, whose attribute bit is part of the long-name mark.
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
    // The checksum ties the long name to this short slot; without a match the entry owns its short
    // slot alone. Matching long slots at 4 and 5 with the short one at 6 give `firstSlot` 4 and
    // `slotCount` 3.
    if (pending.complete && pending.checksum == ShortNameChecksum(slot)) {
      entry.longName = FromUtf16(pending.units);
      entry.firstSlot = pending.firstSlot;
    }
    entry.slotCount = index - entry.firstSlot + 1;
    pending = PendingLongName{};
    Index(folder, entry);
  }
  // Stored last, so a read that throws leaves no half-made folder behind.
  return folders_.emplace(directory, std::move(folder)).first->second;
}

// An entry is kept under the number of its short slot, and `byName` lists that number under both
// folded names.
void Volume::Index(Folder& folder, const Entry& entry) {
  const size_t slot = entry.ShortSlot();
  folder.entries[slot] = entry;
  auto add = [&](const std::string& key) {
    std::vector<size_t>& slots = folder.byName[key];
    const auto at = std::lower_bound(slots.begin(), slots.end(), slot);
    // Sorted and without doubles: the long and the short name can fold to one key, and `Find`
    // takes the front as the lowest slot.
    if (at == slots.end() || *at != slot) slots.insert(at, slot);
  };
  add(FoldNameCase(entry.ShortText()));
  if (!entry.longName.empty()) add(FoldNameCase(entry.longName));
  folder.shortNames.insert(std::string(entry.shortName.begin(), entry.shortName.end()));
}

void Volume::Unindex(Folder& folder, const Entry& entry) {
  const size_t slot = entry.ShortSlot();
  // Works from the stored entry, not from the one passed in, whose fields may have changed already
  // when `RewriteEntry` calls.
  const auto stored = folder.entries.find(slot);
  if (stored == folder.entries.end()) return;
  // A copy, since the erase below destroys the stored entry while its names are still needed.
  const Entry old = stored->second;
  folder.entries.erase(stored);
  auto remove = [&](const std::string& key) {
    const auto found = folder.byName.find(key);
    if (found == folder.byName.end()) return;
    std::erase(found->second, slot);
    if (found->second.empty()) folder.byName.erase(found);
  };
  remove(FoldNameCase(old.ShortText()));
  if (!old.longName.empty()) remove(FoldNameCase(old.longName));
  const auto name = folder.shortNames.find(std::string(old.shortName.begin(), old.shortName.end()));
  if (name != folder.shortNames.end()) folder.shortNames.erase(name);
}

// The entry's slots were marked free on the medium.
void Volume::Vacate(Folder& folder, const Entry& entry) {
  Unindex(folder, entry);
  // No free slot may lie before `lowestFree`, or `FindFreeRun` would miss it. A value too low
  // merely costs a longer search.
  folder.lowestFree = std::min(folder.lowestFree, entry.firstSlot);
}

uint64_t Volume::SlotOffset(const Folder& folder, DirectoryId directory, size_t index) const {
  if (directory == kRoot) return layout_.rootOffset + index * dirent::kBytes;
  // A 1024-byte cluster holds 32 slots, so index 40 is slot 8 of the second cluster, 256 bytes in.
  const size_t perCluster = layout_.ClusterBytes() / dirent::kBytes;
  return layout_.ClusterOffset(folder.chain.at(index / perCluster)) +
         index % perCluster * dirent::kBytes;
}

bool Volume::Contiguous(const Folder& folder, DirectoryId directory, size_t first,
                        size_t count) const {
  const uint64_t start = SlotOffset(folder, directory, first);
  for (size_t k = 1; k < count; ++k) {
    if (SlotOffset(folder, directory, first + k) != start + k * dirent::kBytes) return false;
  }
  return true;
}

// `bytes` must be whole slots that lie inside the directory. The name maps are not touched;
// callers bring them in line.
void Volume::WriteSlots(DirectoryId directory, size_t first, std::span<const uint8_t> bytes) {
  Folder& folder = Load(directory);
  // Slots that lie side by side on the medium go in one write.
  size_t done = 0;
  while (done < bytes.size()) {
    const size_t index = first + done / dirent::kBytes;
    const uint64_t offset = SlotOffset(folder, directory, index);
    size_t run = dirent::kBytes;
    while (done + run < bytes.size() &&
           SlotOffset(folder, directory, index + run / dirent::kBytes) == offset + run) {
      run += dirent::kBytes;
    }
    device_.WriteAt(offset, bytes.subspan(done, run));
    // The cached bytes follow each write, so a write that throws leaves its run in the cache as it
    // was.
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(done), run,
                folder.bytes.begin() + static_cast<std::ptrdiff_t>(index * dirent::kBytes));
    done += run;
  }
}

std::vector<Entry> Volume::List(DirectoryId directory) {
  const Folder& folder = Load(directory);
  std::vector<Entry> entries;
  entries.reserve(folder.entries.size());
  for (const auto& [slot, entry] : folder.entries) entries.push_back(entry);
  return entries;
}

std::optional<Entry> Volume::Find(DirectoryId directory, std::string_view name) {
  const Folder& folder = Load(directory);
  const auto found = folder.byName.find(FoldNameCase(name));
  if (found == folder.byName.end() || found->second.empty()) return std::nullopt;
  // Several entries can share a folded key: an exact spelling wins, else the lowest slot.
  for (size_t slot : found->second) {
    const Entry& entry = folder.entries.at(slot);
    if (entry.longName == name || entry.ShortText() == name) return entry;
  }
  return folder.entries.at(found->second.front());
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

// Changes memory only. `value` must fit in 12 bits, as `EncodeFat` does not mask it. The free
// count moves only when an entry goes from zero to nonzero or back.
void Volume::SetFat(uint32_t cluster, uint32_t value) {
  const uint16_t old = fat_[cluster];
  if (old == 0 && value != 0) --freeClusters_;
  if (old != 0 && value == 0) ++freeClusters_;
  fat_[cluster] = static_cast<uint16_t>(value);
  // An entry takes a byte and a half: it may reach into the next sector.
  const size_t at = cluster + cluster / 2;
  // With 512-byte sectors, cluster 341 starts at byte 511 and reaches into byte 512, so sectors 0
  // and 1 are both marked.
  dirtySectors_[at / layout_.bytesPerSector] = true;
  dirtySectors_[(at + 1) / layout_.bytesPerSector] = true;
  fatChanged_ = true;
}

uint32_t Volume::AllocateCluster() {
  const uint32_t end = layout_.clusterCount + kFirstDataCluster;
  // Starts where the last search stopped and looks at each cluster at most once; a free count of
  // zero skips the search.
  for (uint32_t tried = 0; freeClusters_ > 0 && tried < layout_.clusterCount; ++tried) {
    const uint32_t cluster = nextFree_;
    nextFree_ = nextFree_ + 1 < end ? nextFree_ + 1 : kFirstDataCluster;
    if (fat_[cluster] == 0) {
      // Taken at once as a chain of one, so the next call can't hand it out again; linking it in
      // is up to the caller.
      SetFat(cluster, kEndOfChain);
      return cluster;
    }
  }
  throw DosError(err::kDiskFull);
}

void Volume::Write(std::vector<uint32_t>& chain, uint64_t offset, std::span<const uint8_t> data) {
  const uint32_t clusterBytes = layout_.ClusterBytes();
  const uint64_t end = offset + data.size();
  // The chain grows before any data is written: 1000 bytes at 1500 end at 2500, which takes three
  // 1024-byte clusters. When the disk fills up midway, `chain` already holds the clusters taken so
  // far, so the caller can still free them.
  while (uint64_t{chain.size()} * clusterBytes < end) {
    const uint32_t cluster = AllocateCluster();
    if (!chain.empty()) SetFat(chain.back(), cluster);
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

// Takes the whole list, because setting an entry to 0 destroys the link to the next cluster.
void Volume::Free(const std::vector<uint32_t>& chain) {
  for (uint32_t cluster : chain) {
    if (layout_.IsDataCluster(cluster)) SetFat(cluster, 0);
  }
}

void Volume::EncodeFat(std::vector<uint8_t>& bytes) const {
  // The entries before the first data cluster keep the bytes read from the medium.
  for (uint32_t cluster = kFirstDataCluster; cluster < fat_.size(); ++cluster) {
    const size_t at = cluster + cluster / 2;
    uint16_t pair = Get16(bytes, at);
    const uint16_t value = fat_[cluster];
    // Four bits of the pair belong to the neighbouring entry and must survive: for an even
    // cluster, the pair 0xA123 and the value 0x456 give 0xA456.
    pair = cluster % 2 ? static_cast<uint16_t>((pair & 0x000F) | value << 4)
                       : static_cast<uint16_t>((pair & 0xF000) | value);
    Put16(bytes, at, pair);
  }
}

// The sectors that changed, the first copy whole before the next: a write
// torn between them leaves copies that differ, each of them sound.
void Volume::FlushFat() {
  if (!fatChanged_) return;
  EncodeFat(fatBytes_);
  const uint32_t sectorBytes = layout_.bytesPerSector;
  const std::span<const uint8_t> fat(fatBytes_);
  for (uint32_t copy = 0; copy < layout_.fatCount; ++copy) {
    const uint64_t base = layout_.fatOffset + uint64_t{copy} * layout_.fatBytes;
    for (size_t sector = 0; sector < dirtySectors_.size();) {
      if (!dirtySectors_[sector]) {
        ++sector;
        continue;
      }
      size_t last = sector;
      while (last + 1 < dirtySectors_.size() && dirtySectors_[last + 1]) ++last;
      const size_t count = last - sector + 1;
      device_.WriteAt(base + sector * sectorBytes,
                      fat.subspan(sector * sectorBytes, count * sectorBytes));
      sector = last + 1;
    }
  }
  // Cleared only after the last copy: if a write throws, the next flush writes the same sectors to
  // every copy again.
  dirtySectors_.assign(dirtySectors_.size(), false);
  fatChanged_ = false;
}

// Finds slots but does not reserve them; the caller must write them before it searches again.
size_t Volume::FindFreeRun(DirectoryId directory, size_t count) {
  while (true) {
    Folder& folder = Load(directory);
    const std::vector<uint8_t>& bytes = folder.bytes;
    const size_t slots = bytes.size() / dirent::kBytes;
    size_t run = 0;
    bool pastEnd = false;
    bool seenFree = false;
    // No end mark lies before the lowest free slot: it would be free.
    for (size_t index = folder.lowestFree; index < slots; ++index) {
      const uint8_t first = bytes[index * dirent::kBytes];
      pastEnd = pastEnd || first == dirent::kEnd;
      const bool free = pastEnd || IsFreeSlot(first);
      if (free && !seenFree) {
        folder.lowestFree = index;
        seenFree = true;
      }
      run = free ? run + 1 : 0;
      if (run < count) continue;
      // Readers stop at the first end mark: whatever lies after it must not
      // come to light behind the new entry.
      const size_t after = index + 1;
      if (pastEnd && after < slots && bytes[after * dirent::kBytes] != dirent::kEnd) {
        const std::vector<uint8_t> end(dirent::kBytes, 0);
        WriteSlots(directory, after, end);
      }
      // A run of 3 that ends at index 9 starts at 9 + 1 - 3 = 7.
      return index + 1 - count;
    }
    // The next pass then starts in the new cluster. Free slots at the old end keep `lowestFree`
    // with them instead, and join the new ones in a single run.
    if (!seenFree) folder.lowestFree = slots;
    if (directory == kRoot) throw DosError(err::kDiskFull);
    GrowDirectory(directory);
  }
}

// A directory grows by one cluster of free slots, written before the FAT
// links it in.
void Volume::GrowDirectory(DirectoryId directory) {
  Folder& folder = Load(directory);
  const uint32_t cluster = AllocateCluster();
  const std::vector<uint8_t> zeros(layout_.ClusterBytes(), 0);
  // Zero bytes are end marks, so the new slots read as free and stale data in the cluster can't
  // pass for entries.
  device_.WriteAt(layout_.ClusterOffset(cluster), zeros);
  SetFat(folder.chain.back(), cluster);
  FlushFat();
  // `chain` and `bytes` must grow together, as `SlotOffset` looks up the cluster of an index in
  // `chain`.
  folder.chain.push_back(cluster);
  folder.bytes.resize(folder.bytes.size() + zeros.size(), 0);
}

// Fills in the names of `entry` and returns its slots in writing order, the short one last; no
// slot is written yet. The other fields must be set before the call, since `EncodeShort` copies
// them.
std::vector<Slot> Volume::NameSlots(DirectoryId directory, std::string_view name, Entry& entry,
                                    const ShortName* own) {
  entry.longName.clear();
  entry.caseFlags = 0;
  if (const auto cased = ShortNameWithCase(name)) {
    entry.shortName = cased->raw;
    entry.caseFlags = cased->caseFlags;
    return {EncodeShort(entry)};
  }
  const Folder& folder = Load(directory);
  entry.shortName = ShortAlias(name, [&](const ShortName& candidate) {
    // An entry renamed within its directory may keep its alias, which `shortNames` still lists.
    if (own && candidate == *own) return false;
    return folder.shortNames.contains(std::string(candidate.begin(), candidate.end()));
  });
  entry.longName = std::string(name);
  std::vector<Slot> slots = LongNameSlots(name, ShortNameChecksum(entry.shortName));
  slots.push_back(EncodeShort(entry));
  return slots;
}

Entry Volume::Place(DirectoryId directory, std::vector<Slot> slots, Entry entry) {
  // The count and the first slot must both be set before `Index`, which files the entry under the
  // short slot they give.
  entry.slotCount = slots.size();
  entry.firstSlot = FindFreeRun(directory, slots.size());
  std::vector<uint8_t> bytes;
  for (const Slot& slot : slots) bytes.insert(bytes.end(), slot.begin(), slot.end());
  WriteSlots(directory, entry.firstSlot, bytes);
  Index(Load(directory), entry);
  return entry;
}

Entry Volume::AddEntry(DirectoryId directory, std::string_view name, const Entry& fields) {
  Entry entry = fields;
  std::vector<Slot> slots = NameSlots(directory, name, entry, nullptr);
  return Place(directory, std::move(slots), entry);
}

void Volume::RewriteEntry(DirectoryId directory, const Entry& entry) {
  Folder& folder = Load(directory);
  // The short slot alone is written, so `shortName` must stay the same: the long-name slots carry
  // its checksum.
  Slot slot = ShortSlotOf(folder.bytes, entry.ShortSlot());
  PatchShort(slot, entry);
  WriteSlots(directory, entry.ShortSlot(), slot);
  Unindex(folder, entry);
  Index(folder, entry);
}

void Volume::RemoveEntry(DirectoryId directory, const Entry& entry) {
  Folder& folder = Load(directory);
  const auto from = static_cast<std::ptrdiff_t>(entry.firstSlot * dirent::kBytes);
  const auto to = static_cast<std::ptrdiff_t>((entry.ShortSlot() + 1) * dirent::kBytes);
  std::vector<uint8_t> run(folder.bytes.begin() + from, folder.bytes.begin() + to);
  // The first byte alone marks a slot free. The file's clusters stay allocated; freeing them is up
  // to the caller.
  for (size_t at = 0; at < run.size(); at += dirent::kBytes) run[at] = dirent::kDeleted;
  WriteSlots(directory, entry.firstSlot, run);
  Vacate(folder, entry);
}

Entry Volume::RenameEntry(DirectoryId from, const Entry& entry, DirectoryId to,
                          std::string_view name) {
  Entry renamed = entry;
  // The old alias counts as the entry's own in the same directory alone; elsewhere another entry
  // may have it.
  std::vector<Slot> slots = NameSlots(to, name, renamed, from == to ? &entry.shortName : nullptr);
  // The entry keeps what its short slot holds beside the name (its creation
  // time among them).
  Slot own = ShortSlotOf(Load(from).bytes, entry.ShortSlot());
  std::copy(renamed.shortName.begin(), renamed.shortName.end(), own.begin());
  own[dirent::kCaseFlags] = renamed.caseFlags;
  slots.back() = own;
  if (from == to && slots.size() <= entry.slotCount) {
    // One write of the entry's own slots: the new ones at their end, the
    // rest free.
    Folder& folder = Load(from);
    // Going from 3 slots to 1 leaves 2 spare: those are marked free and the new slot goes third,
    // so the short slot keeps its place.
    const size_t spare = entry.slotCount - slots.size();
    std::vector<uint8_t> bytes(spare * dirent::kBytes);
    for (size_t k = 0; k < spare; ++k) {
      std::copy_n(folder.bytes.begin() +
                      static_cast<std::ptrdiff_t>((entry.firstSlot + k) * dirent::kBytes),
                  dirent::kBytes, bytes.begin() + static_cast<std::ptrdiff_t>(k * dirent::kBytes));
      bytes[k * dirent::kBytes] = dirent::kDeleted;
    }
    for (const Slot& slot : slots) bytes.insert(bytes.end(), slot.begin(), slot.end());
    WriteSlots(from, entry.firstSlot, bytes);
    // The slot number stays the same, so the old names must leave the maps before the new ones go
    // in.
    Unindex(folder, entry);
    renamed.firstSlot = entry.firstSlot + spare;
    renamed.slotCount = slots.size();
    Index(folder, renamed);
    if (spare > 0) folder.lowestFree = std::min(folder.lowestFree, entry.firstSlot);
    return renamed;
  }
  // Room for the new slots first (the directory may grow), then the old
  // slots go, then the new ones are written.
  renamed.slotCount = slots.size();
  // This may throw when there is no room; the old entry is then still whole.
  renamed.firstSlot = FindFreeRun(to, slots.size());
  RemoveEntry(from, entry);
  std::vector<uint8_t> bytes;
  for (const Slot& slot : slots) bytes.insert(bytes.end(), slot.begin(), slot.end());
  WriteSlots(to, renamed.firstSlot, bytes);
  Index(Load(to), renamed);
  return renamed;
}

void Volume::ReplaceEntry(DirectoryId targetDirectory, const Entry& target,
                          DirectoryId sourceDirectory, const Entry& source) {
  const Entry taken = target.HoldingDataOf(source);
  Folder& folder = Load(targetDirectory);
  Slot slot = ShortSlotOf(folder.bytes, target.ShortSlot());
  PatchShort(slot, taken);
  // The range takes in the source's slots and the target's short slot: a source at 2 to 4 and a
  // target at 7 give 2 to 7. Other slots in between are written back unchanged, and the target's
  // long name stays as it is.
  const size_t low = std::min(source.firstSlot, target.ShortSlot());
  const size_t high = std::max(source.ShortSlot(), target.ShortSlot());
  if (targetDirectory == sourceDirectory &&
      Contiguous(folder, targetDirectory, low, high - low + 1)) {
    // Both changes in one write.
    std::vector<uint8_t> bytes(
        folder.bytes.begin() + static_cast<std::ptrdiff_t>(low * dirent::kBytes),
        folder.bytes.begin() + static_cast<std::ptrdiff_t>((high + 1) * dirent::kBytes));
    for (size_t index = source.firstSlot; index <= source.ShortSlot(); ++index) {
      bytes[(index - low) * dirent::kBytes] = dirent::kDeleted;
    }
    std::copy(
        slot.begin(), slot.end(),
        bytes.begin() + static_cast<std::ptrdiff_t>((target.ShortSlot() - low) * dirent::kBytes));
    WriteSlots(targetDirectory, low, bytes);
    Vacate(folder, source);
  } else {
    // The moved file's entry goes first: between the two writes its
    // clusters belong to no entry, never to two.
    RemoveEntry(sourceDirectory, source);
    WriteSlots(targetDirectory, target.ShortSlot(), slot);
  }
  Unindex(folder, target);
  Index(folder, taken);
  // The target's old clusters go last, when its slot no longer names them. A stop before the flush
  // leaves them marked as used on the medium, not shared with another file.
  Free(Chain(target.firstCluster));
  FlushFat();
}

Entry Volume::MakeDirectory(DirectoryId parent, std::string_view name, const Entry& fields) {
  const uint32_t cluster = AllocateCluster();
  std::vector<uint8_t> bytes(layout_.ClusterBytes(), 0);
  Entry dot = fields;
  dot.attributes = 0x10;
  dot.shortName.fill(' ');
  dot.shortName[0] = '.';
  dot.firstCluster = cluster;
  dot.size = 0;
  const Slot self = EncodeShort(dot);
  dot.shortName[1] = '.';
  dot.firstCluster = parent;
  const Slot up = EncodeShort(dot);
  std::copy(self.begin(), self.end(), bytes.begin());
  std::copy(up.begin(), up.end(), bytes.begin() + dirent::kBytes);
  device_.WriteAt(layout_.ClusterOffset(cluster), bytes);
  // The cluster and the FAT reach the medium before the entry that names them, so a stop in
  // between leaves no entry that points to a free cluster.
  FlushFat();
  Entry entry = fields;
  entry.attributes = 0x10;
  entry.firstCluster = cluster;
  entry.size = 0;
  return AddEntry(parent, name, entry);
}

void Volume::RemoveDirectory(DirectoryId parent, const Entry& entry) {
  const std::vector<uint8_t>& bytes = Load(entry.firstCluster).bytes;
  // Any slot in use past "." and ".." (a long-name slot or a label too)
  // keeps the directory.
  for (size_t at = 2 * dirent::kBytes; at < bytes.size(); at += dirent::kBytes) {
    if (bytes[at] == dirent::kEnd) break;
    if (bytes[at] != dirent::kDeleted) throw DosError(err::kPermissionDenied);
  }
  RemoveEntry(parent, entry);
  // `folders_` is keyed by the first cluster, which a later directory may get again; the old
  // folder would then answer for it. `bytes` must not be used after this.
  folders_.erase(entry.firstCluster);
  Free(Chain(entry.firstCluster));
  FlushFat();
}

size_t Volume::FreeSlots(DirectoryId directory) {
  const std::vector<uint8_t>& bytes = Load(directory).bytes;
  size_t free = 0;
  for (size_t at = 0; at < bytes.size(); at += dirent::kBytes) {
    // With 64 slots, 2 deleted ones and an end mark at index 10, 2 + 54 = 56 are free. Room that a
    // directory other than the root could gain by growing is not counted.
    if (bytes[at] == dirent::kEnd) return free + (bytes.size() - at) / dirent::kBytes;
    if (bytes[at] == dirent::kDeleted) ++free;
  }
  return free;
}

}  // namespace qv::fat
