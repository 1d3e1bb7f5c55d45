#pragma once
// A set of names found by their case-folded form (FoldNameCase): the
// listing of a folder, or any other large collection of names that must
// answer "is this name held, in any letter case?". The names live in one
// arena; the table holds a 32-bit place and one byte of hash per slot, and
// the fold is computed when a name is asked about, never stored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/name_arena.h"

namespace qv {

class FoldedNameSet {
 public:
  // Adds the spelling unless it is held already. Spellings that differ only
  // in letter case are held side by side.
  void Add(std::string_view name);
  // Removes this exact spelling, if held.
  void Remove(std::string_view name);
  // The exact spelling when held, else the smallest (by bytes) of those that
  // differ from it only in letter case; nothing when there is none.
  std::optional<std::string> Find(std::string_view name) const;
  bool HoldsExactly(std::string_view name) const;
  size_t Size() const { return live_; }
  void Clear();

 private:
  // The slot that holds exactly `name`, or npos.
  size_t SlotOf(std::string_view name, size_t hash) const;
  void Place(NameArena::Handle handle, size_t hash);
  // A new table of `capacity` slots (a power of two) with the live names;
  // with `repack` they are copied to a fresh arena, leaving removed ones behind.
  void Rebuild(size_t capacity, bool repack);
  static uint8_t TagOf(size_t hash) { return static_cast<uint8_t>(2 + (hash >> 56) % 254); }

  static constexpr uint8_t kEmpty = 0;
  static constexpr uint8_t kRemoved = 1;
  static constexpr size_t npos = static_cast<size_t>(-1);

  NameArena arena_;
  std::vector<uint8_t> tags_;  // kEmpty, kRemoved, or a live name's hash byte
  std::vector<NameArena::Handle> slots_;
  size_t live_ = 0;
  size_t removed_ = 0;       // slots marked kRemoved
  size_t removedBytes_ = 0;  // arena bytes that only removed names use
};

}  // namespace qv
