#pragma once
// The files a run copies: names as the directory search gave them, and
// their sizes when listed.

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/text/char_width.h"
#include "platform/text/name_arena.h"

namespace qv {

// Kept compact for lists of hundreds of thousands of files: the names end
// to end in one arena, a 32-bit place and a length for each entry beside
// them, no heap node per entry.
class FileList {
 public:
  int64_t BytesTotal = 0;

  // Entry `index` (from 1): the bare name as the directory search gave it,
  // and its length when listed. The copy loop marks an entry it has dealt
  // with as done: its name is then empty and its size 0.
  size_t FileCount() const { return places_.size(); }
  void Add(std::string_view name, int64_t size);
  std::string_view Name(size_t index) const;
  int64_t Size(size_t index) const;
  // The size as byte totals count it: 0 where it is not known (a run that
  // shows nothing and only renames lists no lengths).
  // A file /U will leave as it is counts 0 as well (CountOut).
  int64_t CountedSize(size_t index) const {
    return IsCountedOut(index) ? 0 : std::max<int64_t>(Size(index), 0);
  }
  // Entry `index` stays listed, and its size out of the byte totals.
  void CountOut(size_t index);
  bool IsCountedOut(size_t index) const {
    return index <= countedOut_.size() && countedOut_[index - 1];
  }
  void SetSize(size_t index, int64_t size) { sizes_[index - 1] = SizeSlot(size); }
  bool IsDone(size_t index) const { return places_[index - 1] == kDone; }
  void MarkDone(size_t index);
  // Entries not done.
  size_t LeftCount() const;
  // The longest name listed, in the cells of a screen of that kind.
  size_t LongestName(CellSet set) const;
  // Keeps the entries `order` names (from 1), in that order, and drops the
  // others; BytesTotal is left to the caller.
  void Keep(const std::vector<size_t>& order);
  // Drops the entries done, keeping the order, and counts BytesTotal anew.
  void DropDone();

 private:
  // A size below 2 GiB is held in its slot, -1 (not yet known) as kUnknown;
  // a bigger one lives in bigSizes_, and the slot holds kBig plus its place
  // there, which moves with the slot when the list is reordered.
  uint32_t SizeSlot(int64_t size);
  void MarksForAll();

  static constexpr NameArena::Handle kDone = ~NameArena::Handle{0};
  static constexpr uint32_t kBig = uint32_t{1} << 31;
  static constexpr uint32_t kUnknown = ~uint32_t{0};
  NameArena names_;
  std::vector<NameArena::Handle> places_;
  std::vector<uint32_t> sizes_;
  std::vector<int64_t> bigSizes_;
  // Empty until an entry is counted out.
  std::vector<bool> countedOut_;
};

}  // namespace qv
