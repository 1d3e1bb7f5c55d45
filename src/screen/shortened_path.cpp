#include "screen/shortened_path.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/text/char_width.h"

namespace qv {
namespace {

constexpr std::string_view kEllipsis = "...";
// DOS paths use "\"; a host path in a message uses "/". No name holds either
// on the screen's side: a name holding a "\" comes as a name of its own.
constexpr std::string_view kSeparators = "\\/";

bool IsSeparator(char c) {
  return kSeparators.find(c) != std::string_view::npos;
}

// Lengths and cuts count the cells a text takes on the screen: a wide
// character two, a combining mark none; a wide character is never split.
size_t Length(std::string_view text, CellSet set) {
  return TextCells(text, set);
}

// A folder as its drive with the root's "\", and the folders below it, each
// with the "\" that ends it.
struct FolderParts {
  std::string_view drive;
  std::vector<std::string_view> folders;
};

FolderParts SplitFolder(std::string_view folder) {
  FolderParts parts;
  size_t start = folder.size() >= 2 && folder[1] == ':' ? 2 : 0;
  if (start < folder.size() && IsSeparator(folder[start])) ++start;
  parts.drive = folder.substr(0, start);
  while (start < folder.size()) {
    const size_t end = std::min(folder.find_first_of(kSeparators, start), folder.size() - 1) + 1;
    parts.folders.push_back(folder.substr(start, end - start));
    start = end;
  }
  return parts;
}

// "...\" for the folders left out, with the separator the folders use.
std::string FoldersLeftOut(const FolderParts& parts) {
  const char separator = parts.folders.empty() ? '\\' : parts.folders.front().back();
  return std::string(kEllipsis) + (IsSeparator(separator) ? separator : '\\');
}

std::string JoinFolders(const FolderParts& parts, size_t front, size_t back) {
  std::string text(parts.drive);
  const size_t count = parts.folders.size();
  for (size_t i = 0; i < front; ++i) text += parts.folders[i];
  if (front + back < count) text += FoldersLeftOut(parts);
  for (size_t i = count - back; i < count; ++i) text += parts.folders[i];
  return text;
}

// The ways to keep `kept` folders, as the number kept at the end: the most
// even split first, the end winning a tie, so the folders between give way.
std::vector<size_t> SplitsFromTheMiddle(size_t kept) {
  std::vector<size_t> backs(kept + 1);
  for (size_t back = 0; back <= kept; ++back) backs[back] = back;
  const auto imbalance = [kept](size_t back) {
    return std::abs(static_cast<long>(2 * back) - static_cast<long>(kept));
  };
  std::stable_sort(backs.begin(), backs.end(), [&](size_t a, size_t b) {
    return imbalance(a) != imbalance(b) ? imbalance(a) < imbalance(b) : a > b;
  });
  return backs;
}

// The text in `room` cells: its start, "..." and its end.
std::string KeepBothEnds(std::string_view text, size_t room, CellSet set) {
  if (Length(text, set) <= room) return std::string(text);
  if (room <= kEllipsis.size()) return std::string(FirstCells(text, room, set));
  const size_t kept = room - kEllipsis.size();
  // The start gets the odd cell, and one more where its first character is
  // wide; the end has what the start leaves.
  std::string_view start = FirstCells(text, kept - kept / 2, set);
  if (start.empty() && kept >= 2) start = FirstCells(text, kept - kept / 2 + 1, set);
  const size_t left = kept - std::min(kept, Length(start, set));
  return std::string(start) + std::string(kEllipsis) + std::string(LastCells(text, left, set));
}

// The name in at most `room` characters: the middle of the part before the
// extension gives way, so its start, its end and the extension stay. Names of
// one series differ at the end of that part (IMG_0001, "track 07"), and the
// lines must still tell them apart. A name without an extension, or with one
// too long for that, keeps its start and its end.
std::string ShortName(std::string_view name, size_t room, CellSet set) {
  if (Length(name, set) <= room) return std::string(name);
  const size_t dot = name.rfind('.');
  const std::string_view extension =
      dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot);
  const size_t extensionLength = Length(extension, set);
  if (extensionLength > 0 && extensionLength + kEllipsis.size() < room) {
    return KeepBothEnds(name.substr(0, dot), room - extensionLength, set) + std::string(extension);
  }
  return KeepBothEnds(name, room, set);
}

// The fewest characters of a folder worth showing cut ("AB...YZ").
constexpr size_t kShortestCutFolder = 7;

// The folders in at most `room` characters: all of them, or as many at both
// ends as fit with "..." for those between. When no folder fits whole, the
// last one keeps its start and end ("C:\...\SUMM...2023"); with less room
// still, the shorter of all folders and none.
std::string ShortFolders(std::string_view folder, size_t room, CellSet set) {
  const FolderParts parts = SplitFolder(folder);
  const size_t count = parts.folders.size();
  if (count == 0 || Length(folder, set) <= room) return std::string(folder);
  std::vector<size_t> upTo(count + 1, 0);  // characters of the first i folders
  for (size_t i = 0; i < count; ++i) upTo[i + 1] = upTo[i] + Length(parts.folders[i], set);
  const size_t fixed = Length(parts.drive, set) + FoldersLeftOut(parts).size();

  // Every folder kept takes two characters or more: a letter and its separator.
  const size_t most = std::min(count - 1, room > fixed ? (room - fixed) / 2 : 0);
  for (size_t kept = most + 1; kept-- > 1;) {
    for (size_t back : SplitsFromTheMiddle(kept)) {
      if (back == 0) continue;  // the folder that holds the file stays
      const size_t front = kept - back;
      if (fixed + upTo[front] + upTo[count] - upTo[count - back] <= room) {
        return JoinFolders(parts, front, back);
      }
    }
  }

  // No folder fits whole beside the holding one: that one is cut in its
  // middle, after as many folders from the start as leave it half the room.
  std::string_view last = parts.folders.back();
  const std::string separator(1, IsSeparator(last.back()) ? last.back() : '\\');
  if (IsSeparator(last.back())) last.remove_suffix(1);
  for (size_t front = count; front-- > 0;) {
    std::string lead = JoinFolders(parts, front, 0);
    if (front + 1 == count) lead.resize(lead.size() - FoldersLeftOut(parts).size());
    const size_t leadLength = Length(lead, set);
    const size_t wanted = front == 0 ? kShortestCutFolder : std::max(kShortestCutFolder, room / 2);
    if (room >= leadLength + wanted + 1) {
      return lead + KeepBothEnds(last, room - leadLength - 1, set) + separator;
    }
  }
  return fixed < Length(folder, set) ? JoinFolders(parts, 0, 0) : std::string(folder);
}

}  // namespace

std::string ShortenPath(std::string_view folder, std::string_view name, size_t width, CellSet set) {
  // A name below the folder ("sub\deeper\name.txt"): its folders give way
  // with the others, its own name as a name.
  const size_t slash = name.find_last_of(kSeparators);
  if (slash != std::string_view::npos) {
    const std::string folders = std::string(folder) + std::string(name.substr(0, slash + 1));
    return ShortenPath(folders, name.substr(slash + 1), width, set);
  }
  const size_t nameLength = Length(name, set);
  if (Length(folder, set) + nameLength <= width) return std::string(folder) + std::string(name);
  const std::string shown = ShortFolders(folder, width > nameLength ? width - nameLength : 0, set);
  const size_t shownLength = Length(shown, set);
  if (shownLength >= width) {
    return std::string(FirstCells(shown + std::string(name), width, set));
  }
  return shown + ShortName(name, width - shownLength, set);
}

std::string ShortenPath(std::string_view path, size_t width, CellSet set) {
  const size_t slash = path.find_last_of(kSeparators);
  const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  return ShortenPath(path.substr(0, nameStart), path.substr(nameStart), width, set);
}

std::string TextWithPath(std::string_view before, std::string_view path, std::string_view after,
                         size_t width, CellSet set) {
  const size_t fixed = Length(before, set) + Length(after, set);
  return std::string(before) + ShortenPath(path, width > fixed ? width - fixed : 0, set) +
         std::string(after);
}

}  // namespace qv
