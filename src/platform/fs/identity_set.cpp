/*
 * Keeps file identities in one open-addressing table per device, probed slot by slot from a hashed
 * start. Insert finds or makes the device's table and calls Add only for an inode that Holds does
 * not find, so Place needs no check for duplicates. Add widens or grows the table before it places
 * the inode, which leaves empty slots; the probing loops rely on them to end.
 */
#include "platform/fs/identity_set.h"

#include <algorithm>
#include <limits>

namespace qv {
namespace {

// Inodes often come in runs: a multiplicative hash spreads them over the
// table before its low bits pick the slot.
size_t SlotFor(uint64_t inode, size_t mask) {
  // The product wraps at 64 bits. `mask` is a power of two less one, so the & keeps the slot
  // inside the table.
  return static_cast<size_t>((inode * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

constexpr size_t kFirstCapacity = 16;

template <typename Slot>
void Place(std::vector<Slot>& slots, uint64_t inode) {
  const size_t mask = slots.size() - 1;
  for (size_t at = SlotFor(inode, mask);; at = (at + 1) & mask) {
    if (slots[at] == 0) {
      slots[at] = static_cast<Slot>(inode);
      return;
    }
  }
}

template <typename Slot>
bool Finds(const std::vector<Slot>& slots, uint64_t inode) {
  // An inode too large for the slot type cannot be in the table, and an empty table has no slot to
  // probe.
  if (slots.empty() || inode > std::numeric_limits<Slot>::max()) return false;
  const size_t mask = slots.size() - 1;
  for (size_t at = SlotFor(inode, mask);; at = (at + 1) & mask) {
    if (slots[at] == inode) return true;
    if (slots[at] == 0) return false;
  }
}

// A table of `capacity` slots with the inodes of `from`.
template <typename Slot, typename From>
std::vector<Slot> Rehashed(const std::vector<From>& from, size_t capacity) {
  std::vector<Slot> slots(capacity, 0);
  for (const From inode : from) {
    if (inode != 0) Place(slots, inode);
  }
  return slots;
}

// Four slots in five at most are taken.
size_t CapacityFor(size_t count, size_t capacity) {
  // With 16 slots the twelfth inode still fits (60 <= 64), while the thirteenth (65 > 64) doubles
  // the table to 32. An empty table starts at kFirstCapacity.
  if (count * 5 <= capacity * 4) return capacity;
  return std::max(kFirstCapacity, 2 * capacity);
}

}  // namespace

bool IdentitySet::Holds(const OnDevice& table, uint64_t inode) {
  if (inode == 0) return table.zero;
  return table.isWide ? Finds(table.wide, inode) : Finds(table.narrow, inode);
}

void IdentitySet::Add(OnDevice& table, uint64_t inode) {
  const bool widen = !table.isWide && inode > std::numeric_limits<uint32_t>::max();
  if (widen) {
    table.wide =
        Rehashed<uint64_t>(table.narrow, CapacityFor(table.count + 1, table.narrow.size()));
    // Swapping with a temporary frees the narrow table's memory, which clear() would keep.
    std::vector<uint32_t>().swap(table.narrow);
    table.isWide = true;
  }
  if (table.isWide) {
    const size_t capacity = CapacityFor(table.count + 1, table.wide.size());
    if (capacity != table.wide.size()) table.wide = Rehashed<uint64_t>(table.wide, capacity);
    Place(table.wide, inode);
  } else {
    const size_t capacity = CapacityFor(table.count + 1, table.narrow.size());
    if (capacity != table.narrow.size()) table.narrow = Rehashed<uint32_t>(table.narrow, capacity);
    Place(table.narrow, inode);
  }
  ++table.count;
}

void IdentitySet::Insert(const FileIdentity& identity) {
  auto table = std::find_if(devices_.begin(), devices_.end(),
                            [&](const OnDevice& held) { return held.device == identity.device; });
  if (table == devices_.end()) {
    devices_.push_back(OnDevice{identity.device, {}, {}, 0, false, false});
    table = devices_.end() - 1;
  }
  if (Holds(*table, identity.inode)) return;
  if (identity.inode == 0) {
    // Inode 0 takes no slot, so it is not added to `count`.
    table->zero = true;
  } else {
    Add(*table, identity.inode);
  }
}

bool IdentitySet::Contains(const FileIdentity& identity) const {
  for (const OnDevice& table : devices_) {
    if (table.device == identity.device) return Holds(table, identity.inode);
  }
  return false;
}

}  // namespace qv
