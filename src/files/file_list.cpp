#include "files/file_list.h"

#include <algorithm>

#include "files/path_parts.h"
#include "files/rename_move.h"
#include "platform/fs/listed_name.h"
#include "platform/text/letter_case.h"
#include "platform/text/utf8.h"
#include "run/run.h"
#include "screen/message_line.h"
#include "screen/number_format.h"
#include "screen/window.h"

namespace qv {

void FileList::Add(std::string_view name, int64_t size) {
  places_.push_back(names_.Add(name));
  sizes_.push_back(SizeSlot(size));
}

uint32_t FileList::SizeSlot(int64_t size) {
  if (size >= 0 && size < kBig) return static_cast<uint32_t>(size);
  if (size < 0) return kUnknown;
  bigSizes_.push_back(size);
  return kBig | static_cast<uint32_t>(bigSizes_.size() - 1);
}

int64_t FileList::Size(size_t index) const {
  const uint32_t slot = sizes_[index - 1];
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

size_t FileList::LeftCount() const {
  return static_cast<size_t>(std::count_if(places_.begin(), places_.end(),
                                           [](NameArena::Handle place) { return place != kDone; }));
}

size_t FileList::LongestName() const {
  size_t longest = 0;
  for (const NameArena::Handle place : places_) {
    if (place != kDone) longest = std::max(longest, Utf8Length(names_.View(place)));
  }
  return longest;
}

void FileList::Keep(const std::vector<size_t>& order) {
  std::vector<NameArena::Handle> places;
  std::vector<uint32_t> sizes;
  places.reserve(order.size());
  sizes.reserve(order.size());
  for (const size_t index : order) {
    places.push_back(places_[index - 1]);
    sizes.push_back(sizes_[index - 1]);
  }
  places_.swap(places);
  sizes_.swap(sizes);
}

// The names of dropped entries stay in the arena: the list never holds more
// than it did when it was read.
void FileList::DropDone() {
  size_t kept = 0;
  BytesTotal = 0;
  for (size_t i = 0; i < places_.size(); ++i) {
    if (places_[i] == kDone) continue;
    places_[kept] = places_[i];
    sizes_[kept] = sizes_[i];
    BytesTotal += CountedSize(kept + 1);
    ++kept;
  }
  places_.resize(kept);
  sizes_.resize(kept);
}

int WidestResult(bool verify) {
  return verify ? 12 : 8;
}

bool FileExists(Run& run, const std::string& name) {
  return run.files.Exists(name);
}

int64_t FileSize(Run& run, const std::string& name) {
  return run.files.FileSize(name);
}

std::vector<std::string> SpellingsOf(Run& run, const std::string& directory,
                                     const std::string& name, int attributes) {
  std::vector<std::string> found;
  const std::string folded = FoldNameCase(name);
  for (std::string entry = run.files.FindFirst(directory + name, attributes); !entry.empty();
       entry = run.files.FindNext()) {
    if (FoldNameCase(entry) == folded) found.push_back(std::move(entry));
  }
  return found;
}

namespace {

// Whether anything of the run needs the files' lengths before it takes each
// file: the progress bar, the free-space check, fitting to diskettes, and
// the check after a rename. A run that shows nothing and renames every file
// needs none, and a look at each file costs a call.
bool LengthsNeeded(Run& run) {
  const OptionSet& options = run.options;
  if (options.IsWindowLayout() || !options.IsNoOutput() || options.IsVerify() ||
      options.IsFitToDiskettes()) {
    return true;
  }
  return !MovesByRename(run);
}

// Fills the list with the names the source mask lists, each with its length
// when the search told it, else -1. A mask lists what it matches; a plain
// name means one file.
void ListSourceNames(Run& run, bool lengths) {
  const PathParts& source = run.SourcePath;
  const std::string directory = SpelledDirectory(source);
  if (HasWildcards(source.Name)) {
    const std::string mask = directory + source.Name;
    for (std::string name = lengths ? run.files.FindFirst(mask, 0)
                                    : run.files.FindFirstNamesOnly(mask, 0);
         !name.empty(); name = run.files.FindNext()) {
      run.list.Add(name, run.files.FoundSize());
    }
    return;
  }
  const std::string typed = source.TypedName.empty() ? source.Name : source.TypedName;
  std::vector<std::string> names = SpellingsOf(run, directory, typed, 0);
  if (names.size() <= 1) {
    for (const std::string& name : names) run.list.Add(name, -1);
    return;
  }
  for (const std::string& name : names) {
    if (name == typed) {
      run.list.Add(name, -1);
      return;
    }
  }
  std::string listed;
  for (size_t k = 0; k < names.size(); ++k) {
    listed += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
  }
  ShowMessage(run, typed + " could be " + listed + ": type the name as it is spelled");
  throw DosError(err::kFileNotFound);
}

int TextLength(const std::string& text) {
  return static_cast<int>(Utf8Length(text));
}

// A DOS name has at most 12 characters (8 + "." + 3): the columns never
// come earlier than such names put them.
constexpr int kShortestNameRoom = 12;
// A plain line that filled column 80 would move the output to the next row.
constexpr int kPlainLastColumn = TextScreen::kColumns - 1;

int LongestName(size_t longest) {
  return static_cast<int>(std::max(longest, static_cast<size_t>(kShortestNameRoom)));
}

struct PathWidths {
  int source;
  int target;
};

// Both paths as they are when they fit in `room` together; otherwise the
// shorter keeps its width when it needs at most half and the other takes
// the rest, or each gets half.
PathWidths ShareRoom(int source, int target, int room) {
  if (source + target <= room) return {source, target};
  const int half = room / 2;
  if (source <= half) return {source, room - source};
  if (target <= room - half) return {room - target, target};
  return {half, room - half};
}

// Plain: the source from column 1, " -> ", the target, a blank and the
// result. Window: the mark in column 2, the source from column 3, a blank,
// " -> " and the target, up to the last column of the list.
void SetColumns(Run& run) {
  FileList& list = run.list;
  const bool window = run.options.IsWindowLayout();
  const int sourceFolder = TextLength(run.SourcePath.Drive) + TextLength(run.SourcePath.Directory);
  const int targetFolder = TextLength(run.TargetPath.Drive) + TextLength(run.TargetPath.Directory);
  const int sourceNames = LongestName(list.LongestName());
  const int targetNames =
      run.TargetPath.Name.empty() ? sourceNames : LongestName(Utf8Length(run.TargetPath.Name));
  const int arrow = 4;  // " -> "
  const int room = window ? kListLastColumn - 2 - 1 - arrow
                          : kPlainLastColumn - arrow - 1 - WidestResult(run.options.IsVerify());
  const int source = sourceFolder + sourceNames;
  const int target = targetFolder + targetNames;
  // A shortened window line keeps a blank before the frame.
  const PathWidths widths =
      ShareRoom(source, target, window && source + target > room ? room - 1 : room);
  list.SourceWidth = widths.source;
  list.TargetWidth = widths.target;
  list.ArrowColumn = (window ? 4 : 1) + widths.source;
  list.ResultColumn = list.ArrowColumn + arrow + widths.target + 1;
}

}  // namespace

size_t ReadFileNames(Run& run) {
  Console& console = run.console;
  const bool window = run.options.IsWindowLayout();
  const bool shown = window || !run.options.IsNoOutput();
  const PathParts& source = run.SourcePath;

  const bool lengths = LengthsNeeded(run);
  ListSourceNames(run, lengths);
  int headingRow = console.CursorRow();
  int headingColumn = console.CursorColumn();
  const int colour = window ? 14 : 7;
  const int background = window ? 1 : 0;
  if (window) {
    console.SetCursor(kMessageRow, kMessageColumn);
  }
  if (shown) {
    console.SetColor(colour, background);
    console.WriteText("Reading filenames...");
  }
  const int countRow = console.CursorRow();
  const int countColumn = console.CursorColumn();

  FileList& list = run.list;
  const size_t count = list.FileCount();
  for (size_t index = 1; index <= count; ++index) {
    if (shown) {
      console.SetCursor(countRow, countColumn);
      console.SetColor(colour, background);
      console.WriteText(FormatPlainNumber(static_cast<int64_t>(index)));
    }
    // A search gives each file's length with its name; asking again would
    // cost a call per file. Where no length is needed, those not known stay
    // so until the file is taken.
    if (lengths && list.Size(index) < 0) {
      list.SetSize(index,
                   FileSize(run, WithListedName(SpelledDirectory(source), list.Name(index))));
    }
    list.BytesTotal += list.CountedSize(index);
  }

  SetColumns(run);
  if (window) {
    console.SetCursor(kMessageRow, kMessageColumn);
    console.SetColor(7, 1);
    console.WriteText(std::string(20, ' '));
    console.NewLine();
  } else if (shown) {
    console.SetCursor(headingRow, headingColumn);
    console.SetColor(7, 0);
    console.WriteText(std::string(20, ' '));
    console.SetCursor(headingRow, headingColumn);
  }
  return count;
}

}  // namespace qv
