#pragma once
// The files a run copies: names as the directory search gave them, their
// sizes when listed, and the screen columns of the file lines.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/name_arena.h"

namespace qv {

struct Run;

// Kept compact for lists of hundreds of thousands of files: the names end
// to end in one arena, a 32-bit place and a length for each entry beside
// them, no heap node per entry.
class FileList {
 public:
  int64_t BytesTotal = 0;
  // The columns of the file lines in the run's layout, and the most
  // characters a line shows of the source and of the target path.
  int ArrowColumn = 0;
  int ResultColumn = 0;
  int SourceWidth = 0;
  int TargetWidth = 0;

  // Entry `index` (from 1): the bare name as the directory search gave it,
  // and its length when listed. The copy loop marks an entry it has dealt
  // with as done: its name is then empty and its size 0.
  size_t FileCount() const { return places_.size(); }
  void Add(std::string_view name, int64_t size);
  std::string_view Name(size_t index) const;
  int64_t Size(size_t index) const;
  // The size as byte totals count it: 0 where it is not known (a run that
  // shows nothing and only renames lists no lengths).
  int64_t CountedSize(size_t index) const { return std::max<int64_t>(Size(index), 0); }
  void SetSize(size_t index, int64_t size) { sizes_[index - 1] = SizeSlot(size); }
  bool IsDone(size_t index) const { return places_[index - 1] == kDone; }
  void MarkDone(size_t index);
  // Entries not done.
  size_t LeftCount() const;
  // The longest name listed, in characters.
  size_t LongestName() const;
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

  static constexpr NameArena::Handle kDone = ~NameArena::Handle{0};
  static constexpr uint32_t kBig = uint32_t{1} << 31;
  static constexpr uint32_t kUnknown = ~uint32_t{0};
  NameArena names_;
  std::vector<NameArena::Handle> places_;
  std::vector<uint32_t> sizes_;
  std::vector<int64_t> bigSizes_;
};

// The widest text a plain file line shows at ResultColumn: "No space", and
// "Check failed" when copies are checked (/V).
int WidestResult(bool verify);

// Lists the files matching the source mask with a running count on screen,
// fills the list and the columns, and returns the number found. The arrow
// comes after the longest source path listed and the result after the
// longest target path, no earlier than where paths with names of 12
// characters would put them; where that passes the edge of the screen (or
// of the window's list), the paths get widths that fit and are shown
// shortened.
// Each entry is listed once, by its own host name. A name without wildcards
// lists one file: the one spelled exactly so, else the one that differs only
// in letter case; when several do and none is spelled exactly, the run ends
// with a message naming them (error 53).
size_t ReadFileNames(Run& run);

// The entries of `directory` (drive and directory, ending in "\") that the
// search attributes admit and whose names differ from `name` at most in
// letter case, as the host spells them, in the search's order.
std::vector<std::string> SpellingsOf(Run& run, const std::string& directory,
                                     const std::string& name, int attributes);

bool FileExists(Run& run, const std::string& name);
int64_t FileSize(Run& run, const std::string& name);

}  // namespace qv
