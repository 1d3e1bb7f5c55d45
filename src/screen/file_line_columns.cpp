#include "screen/file_line_columns.h"

#include <algorithm>
#include <string>

#include "platform/console/text_screen.h"
#include "platform/text/char_width.h"
#include "run/run.h"
#include "screen/window.h"

namespace qv {

int WidestResult(bool verify, bool dryRun) {
  if (dryRun) return 11;  // "Diskette 12"
  return verify ? 12 : 8;
}

namespace {

// A DOS name has at most 12 characters (8 + "." + 3): the columns never
// come earlier than such names put them.
constexpr int kShortestNameRoom = 12;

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

}  // namespace

// Plain: the source from column 1, " -> ", the target, a blank and the
// result. Window: the mark in column 2, the source from column 3, a blank,
// " -> " and the target, up to the last column of the list.
void SetFileLineColumns(Run& run) {
  const FileList& list = run.list;
  const bool window = run.options.IsWindowLayout();
  const CellSet set = run.console.Screen().Characters();
  const auto cells = [set](const std::string& text) {
    return static_cast<int>(TextCells(text, set));
  };
  const int sourceFolder = cells(run.SourcePath.Drive) + cells(run.SourcePath.Directory);
  const int targetFolder = cells(run.TargetPath.Drive) + cells(run.TargetPath.Directory);
  const int sourceNames = LongestName(list.LongestName(set));
  const int targetNames =
      run.TargetPath.Name.empty() ? sourceNames : LongestName(TextCells(run.TargetPath.Name, set));
  const int arrow = 4;  // " -> "
  // A plain line that filled the last column would move the output to the
  // next row.
  const int plainLastColumn = run.console.Screen().ShownColumns() - 1;
  const int room = window ? kListLastColumn - 2 - 1 - arrow
                          : plainLastColumn - arrow - 1 -
                                WidestResult(run.options.IsVerify(), run.options.IsDryRun());
  const int source = sourceFolder + sourceNames;
  const int target = targetFolder + targetNames;
  // A shortened window line keeps a blank before the frame.
  const PathWidths widths =
      ShareRoom(source, target, window && source + target > room ? room - 1 : room);
  FileLineColumns& columns = run.columns;
  columns.SourceWidth = widths.source;
  columns.TargetWidth = widths.target;
  columns.ArrowColumn = (window ? 4 : 1) + widths.source;
  columns.ResultColumn = columns.ArrowColumn + arrow + widths.target + 1;
}

}  // namespace qv
