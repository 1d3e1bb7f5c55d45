#include "files/file_list.h"

#include <algorithm>

#include "files/path_parts.h"
#include "platform/fs/listed_name.h"
#include "platform/text/letter_case.h"
#include "platform/text/utf8.h"
#include "run/run.h"
#include "screen/message_line.h"
#include "screen/number_format.h"
#include "screen/window.h"

namespace qv {

void FileList::Add(std::string name, int64_t size) {
  FileNames.push_back(std::move(name));
  FileSizes.push_back(size);
}

void FileList::MarkDone(size_t index) {
  FileNames[index - 1].clear();
  FileSizes[index - 1] = 0;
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

// A name as listed, with its length when the search told it (else -1).
struct FoundName {
  std::string name;
  int64_t size;
};

// The names the source mask lists. A mask lists what it matches; a plain name
// means one file.
std::vector<FoundName> SourceNames(Run& run) {
  const PathParts& source = run.SourcePath;
  const std::string directory = SpelledDirectory(source);
  if (HasWildcards(source.Name)) {
    std::vector<FoundName> names;
    for (std::string name = run.files.FindFirst(directory + source.Name, 0); !name.empty();
         name = run.files.FindNext()) {
      names.push_back(FoundName{std::move(name), run.files.FoundSize()});
    }
    return names;
  }
  const std::string typed = source.TypedName.empty() ? source.Name : source.TypedName;
  std::vector<std::string> names = SpellingsOf(run, directory, typed, 0);
  if (names.size() <= 1) {
    std::vector<FoundName> listed;
    for (std::string& name : names) listed.push_back(FoundName{std::move(name), -1});
    return listed;
  }
  for (std::string& name : names) {
    if (name == typed) return {FoundName{std::move(name), -1}};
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

int LongestName(const std::vector<std::string>& names) {
  size_t longest = kShortestNameRoom;
  for (const std::string& name : names) longest = std::max(longest, Utf8Length(name));
  return static_cast<int>(longest);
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
  const int sourceNames = LongestName(list.FileNames);
  const int targetNames =
      run.TargetPath.Name.empty() ? sourceNames : LongestName({run.TargetPath.Name});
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

  std::vector<FoundName> names = SourceNames(run);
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

  size_t count = 0;
  for (FoundName& entry : names) {
    ++count;
    if (shown) {
      console.SetCursor(countRow, countColumn);
      console.SetColor(colour, background);
      console.WriteText(FormatPlainNumber(static_cast<int64_t>(count)));
    }
    // A search gives each file's length with its name; asking again would
    // cost a call per file.
    const int64_t size = entry.size >= 0
                             ? entry.size
                             : FileSize(run, WithListedName(SpelledDirectory(source), entry.name));
    run.list.BytesTotal += size;
    run.list.Add(std::move(entry.name), size);
  }

  run.list.FileNames.shrink_to_fit();  // the list lives for the whole run
  run.list.FileSizes.shrink_to_fit();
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
