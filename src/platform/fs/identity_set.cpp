#include "platform/fs/identity_set.h"

#include <algorithm>

namespace qv {
namespace {

// Inodes often come in runs: a multiplicative hash spreads them over the
// table before its low bits pick the slot.
size_t SlotFor(uint64_t inode, size_t mask) {
  return static_cast<size_t>((inode * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

constexpr size_t kFirstCapacity = 16;

}  // namespace

void IdentitySet::Place(std::vector<uint64_t>& slots, uint64_t inode) {
  const size_t mask = slots.size() - 1;
  for (size_t at = SlotFor(inode, mask);; at = (at + 1) & mask) {
    if (slots[at] == 0) {
      slots[at] = inode;
      return;
    }
  }
}

bool IdentitySet::Holds(const OnDevice& table, uint64_t inode) {
  if (inode == 0) return table.zero;
  if (table.inodes.empty()) return false;
  const size_t mask = table.inodes.size() - 1;
  for (size_t at = SlotFor(inode, mask);; at = (at + 1) & mask) {
    if (table.inodes[at] == inode) return true;
    if (table.inodes[at] == 0) return false;
  }
}

// Four slots in five at most are taken.
void IdentitySet::Grow(OnDevice& table) {
  if ((table.count + 1) * 5 <= table.inodes.size() * 4) return;
  std::vector<uint64_t> slots(std::max(kFirstCapacity, 2 * table.inodes.size()), 0);
  for (const uint64_t inode : table.inodes) {
    if (inode != 0) Place(slots, inode);
  }
  table.inodes.swap(slots);
}

void IdentitySet::Insert(const FileIdentity& identity) {
  auto table = std::find_if(devices_.begin(), devices_.end(),
                            [&](const OnDevice& held) { return held.device == identity.device; });
  if (table == devices_.end()) {
    devices_.push_back(OnDevice{identity.device, {}, 0, false});
    table = devices_.end() - 1;
  }
  if (Holds(*table, identity.inode)) return;
  if (identity.inode == 0) {
    table->zero = true;
    return;
  }
  Grow(*table);
  Place(table->inodes, identity.inode);
  ++table->count;
}

bool IdentitySet::Contains(const FileIdentity& identity) const {
  for (const OnDevice& table : devices_) {
    if (table.device == identity.device) return Holds(table, identity.inode);
  }
  return false;
}

}  // namespace qv
