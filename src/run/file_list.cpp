/*
 * Keeps the listed files in parallel vectors read by the same index, with the names in an arena.
 * Callers pass indexes from 1 up to FileCount(), and none is range checked. Marking an entry done
 * blanks it in place and leaves the other indexes valid, while Keep and DropDone renumber the
 * list, so an index held across either may name another entry.
 */
#include "run/file_list.h"

#include "platform/text/utf8.h"

namespace qv {

void FileList::Add(std::string_view name, int64_t size) {
  places_.push_back(names_.Add(name));
  sizes_.push_back(SizeSlot(size));
}

// Sizes from 2 GiB up go to the end of bigSizes_, and the slot gets the top bit plus that place:
// the first gives 0x80000000, the second 0x80000001. Nothing is ever removed there, so a stored
// place stays right.
uint32_t FileList::SizeSlot(int64_t size) {
  if (size >= 0 && size < kBig) return static_cast<uint32_t>(size);
  if (size < 0) return kUnknown;
  bigSizes_.push_back(size);
  return kBig | static_cast<uint32_t>(bigSizes_.size() - 1);
}

int64_t FileList::Size(size_t index) const {
  const uint32_t slot = sizes_[index - 1];
  // kUnknown has the kBig bit set too, so it must be tested before that bit is taken to mean a
  // place in bigSizes_.
  if (slot == kUnknown) return -1;
  return (slot & kBig) != 0 ? bigSizes_[slot & ~kBig] : slot;
}

std::string_view FileList::Name(size_t index) const {
  const NameArena::Handle place = places_[index - 1];
  return place == kDone ? std::string_view() : names_.View(place);
}

void FileList::MarkDone(size_t index) {
  places_[index - 1] = kDone;
  sizes_[index - 1] = 0;
}

void FileList::CountOut(size_t index) {
  countedOut_.resize(places_.size(), false);
  countedOut_[index - 1] = true;
}

// Entries added after the first one counted out get their mark too.
void FileList::MarksForAll() {
  if (!countedOut_.empty()) countedOut_.resize(places_.size(), false);
}

size_t FileList::LeftCount() const {
  return static_cast<size_t>(std::count_if(places_.begin(), places_.end(),
                                           [](NameArena::Handle place) { return place != kDone; }));
}

size_t FileList::LongestName(CellSet set) const {
  size_t longest = 0;
  for (const NameArena::Handle place : places_) {
    if (place != kDone) longest = std::max(longest, TextCells(names_.View(place), set));
  }
  return longest;
}

void FileList::Keep(const std::vector<size_t>& order) {
  // Without this, an entry added after the last CountOut would be looked up past the end of
  // countedOut_.
  MarksForAll();
  std::vector<NameArena::Handle> places;
  std::vector<uint32_t> sizes;
  std::vector<bool> countedOut;
  places.reserve(order.size());
  sizes.reserve(order.size());
  for (const size_t index : order) {
    places.push_back(places_[index - 1]);
    sizes.push_back(sizes_[index - 1]);
    if (!countedOut_.empty()) countedOut.push_back(countedOut_[index - 1]);
  }
  places_.swap(places);
  sizes_.swap(sizes);
  countedOut_.swap(countedOut);
}

// The names of dropped entries stay in the arena: the list never holds more
// than it did when it was read.
void FileList::DropDone() {
  MarksForAll();
  size_t kept = 0;
  BytesTotal = 0;
  for (size_t i = 0; i < places_.size(); ++i) {
    if (places_[i] == kDone) continue;
    places_[kept] = places_[i];
    sizes_[kept] = sizes_[i];
    if (!countedOut_.empty()) countedOut_[kept] = countedOut_[i];
    // Reads the entry at its new index, so its size and mark must have moved there first.
    BytesTotal += CountedSize(kept + 1);
    ++kept;
  }
  places_.resize(kept);
  sizes_.resize(kept);
  if (!countedOut_.empty()) countedOut_.resize(kept);
}

}  // namespace qv
