/*
 * An open-addressing hash table whose slots hold arena handles, with a parallel tag byte per slot
 * that rules out mismatches before a name is read. Lookups probe from the hash of the folded name
 * until they meet an empty slot, so a removal leaves a marker rather than emptying its slot. Add
 * looks for the exact spelling, makes room through Rebuild, and then gives the new handle to
 * Place. Some slot must stay empty, or the search for an absent name would never end.
 */
#include "platform/text/folded_name_set.h"

#include "platform/text/letter_case.h"

namespace qv {
namespace {

size_t FoldedHash(std::string_view name) {
  return FoldedNameHash(name);
}

// Names that fold alike hash alike and so walk the same slots: a walk that
// meets an empty slot has met every such name.
struct Walk {
  size_t mask;
  size_t at;
  size_t step = 0;
  Walk(size_t capacity, size_t hash) : mask(capacity - 1), at(hash & mask) {}
  // This holds only for a capacity that is a power of two. From slot 5 of 16 the walk goes on to
  // 6, 8, 11, 15 and 4.
  void Next() { at = (at + ++step) & mask; }  // triangular steps visit every slot
};

constexpr size_t kFirstCapacity = 16;

// At most four slots in five are taken (live or removed) before the table
// grows or is cleaned.
bool Crowded(size_t taken, size_t capacity) {
  // With 16 slots, 12 taken pass (60 against 64) and a 13th does not (65).
  return taken * 5 > capacity * 4;
}

}  // namespace

size_t FoldedNameSet::SlotOf(std::string_view name, size_t hash) const {
  if (slots_.empty()) return npos;
  const uint8_t tag = TagOf(hash);
  for (Walk walk(slots_.size(), hash);; walk.Next()) {
    const uint8_t seen = tags_[walk.at];
    if (seen == kEmpty) return npos;
    if (seen == tag && arena_.View(slots_[walk.at]) == name) return walk.at;
  }
}

// Does not look for duplicates, so the caller must know that the spelling is absent and that a
// slot is free.
void FoldedNameSet::Place(NameArena::Handle handle, size_t hash) {
  for (Walk walk(slots_.size(), hash);; walk.Next()) {
    const uint8_t seen = tags_[walk.at];
    if (seen == kEmpty || seen == kRemoved) {
      if (seen == kRemoved) --removed_;
      tags_[walk.at] = TagOf(hash);
      slots_[walk.at] = handle;
      ++live_;
      return;
    }
  }
}

void FoldedNameSet::Add(std::string_view name) {
  const size_t hash = FoldedHash(name);
  if (SlotOf(name, hash) != npos) return;
  if (slots_.empty()) {
    Rebuild(kFirstCapacity, false);
  } else if (Crowded(live_ + removed_ + 1, slots_.size())) {
    // Mostly removed names: the same size, cleaned; else twice the size.
    const bool grow = Crowded(2 * (live_ + 1), slots_.size());
    // At 16 slots with 12 taken, 5 live names keep the size (12 * 5 is not above 64), while 6 live
    // names double it (14 * 5 is).
    Rebuild(grow ? 2 * slots_.size() : slots_.size(), removedBytes_ > arena_.BytesUsed() / 2);
  }
  Place(arena_.Add(name), hash);
}

void FoldedNameSet::Remove(std::string_view name) {
  const size_t slot = SlotOf(name, FoldedHash(name));
  if (slot == npos) return;
  tags_[slot] = kRemoved;
  --live_;
  ++removed_;
  removedBytes_ += NameArena::BytesFor(arena_.View(slots_[slot]).size());
}

std::optional<std::string> FoldedNameSet::Find(std::string_view name) const {
  if (slots_.empty()) return std::nullopt;
  const size_t hash = FoldedHash(name);
  const uint8_t tag = TagOf(hash);
  std::optional<std::string_view> smallest;
  for (Walk walk(slots_.size(), hash);; walk.Next()) {
    const uint8_t seen = tags_[walk.at];
    if (seen == kEmpty) break;
    if (seen != tag) continue;
    const std::string_view held = arena_.View(slots_[walk.at]);
    if (held == name) return std::string(name);
    // No early end here: a smaller spelling may still follow, or the exact one. The fold keeps
    // lengths, so unequal sizes cannot match.
    if (held.size() == name.size() && CompareFoldedNames(held, name) == 0 &&
        (!smallest || held < *smallest)) {
      smallest = held;
    }
  }
  if (!smallest) return std::nullopt;
  return std::string(*smallest);
}

bool FoldedNameSet::HoldsExactly(std::string_view name) const {
  return SlotOf(name, FoldedHash(name)) != npos;
}

void FoldedNameSet::Rebuild(size_t capacity, bool repack) {
  std::vector<uint8_t> tags(capacity, kEmpty);
  std::vector<NameArena::Handle> slots(capacity);
  // After the swaps the locals hold the old table and the members an empty one for Place to fill.
  tags_.swap(tags);
  slots_.swap(slots);
  NameArena old;
  if (repack) {
    std::swap(old, arena_);
    removedBytes_ = 0;
  }
  live_ = 0;
  removed_ = 0;
  for (size_t k = 0; k < slots.size(); ++k) {
    // Live tags start at 2, so this skips empty and removed slots.
    if (tags[k] < 2) continue;
    const std::string_view name = (repack ? old : arena_).View(slots[k]);
    Place(repack ? arena_.Add(name) : slots[k], FoldedHash(name));
  }
}

void FoldedNameSet::Clear() {
  arena_.Clear();
  // Swapping with a temporary releases the memory, which clear() would not do.
  std::vector<uint8_t>().swap(tags_);
  std::vector<NameArena::Handle>().swap(slots_);
  live_ = removed_ = removedBytes_ = 0;
}

}  // namespace qv
