#include "space/diskette_change.h"

#include <algorithm>

#include "files/resolve_paths.h"
#include "platform/console/keyboard.h"
#include "platform/text/utf8.h"
#include "run/run.h"
#include "screen/message_line.h"
#include "screen/palette.h"
#include "screen/progress.h"
#include "screen/window.h"

namespace qv {
namespace {

// A drive that changes its own medium (the next image of a series) says
// which one it now holds. A name too long for the line keeps its end, where
// the number of the series is.
void ShowMediumInDrive(Run& run, const std::string& medium) {
  if (medium.empty() || run.options.IsNoOutput()) return;
  const std::string before = "Drive " + run.TargetPath.Drive + " now holds ";
  const size_t room = NameRoom(run, before.size());
  std::string shown = medium;
  if (TextCells(medium, ScreenCells(run)) > room) {
    shown = "..." + std::string(LastCells(medium, room - 3, ScreenCells(run)));
  }
  PlaceOnMessageLine(run, kWhite);
  run.console.WriteText(before + shown);
  const bool window = run.options.IsWindowLayout();
  if (!window) run.console.NewLine();
  SetColours(run.console, LayoutPalette(window).text);
}

bool NoneDone(const FileList& list) {
  return list.LeftCount() == list.FileCount();
}

}  // namespace

PassOutcome NextDiskette(Run& run) {
  // The files left are too big for a diskette the drive made itself: asking
  // for another would make one more image that takes none of them.
  if (run.MediumFromSeries && NoneDone(run.list)) {
    ShowMessage(run, "No file left fits on an empty diskette in drive " + run.TargetPath.Drive);
    return PassOutcome::RunOver;
  }
  ShowSummary(run, true);
  run.BytesDone = 0;
  run.list.DropDone();
  if (run.list.FileCount() == 0) return PassOutcome::RunOver;

  Console& console = run.console;
  const bool window = run.options.IsWindowLayout();
  // What is on the diskette must be safe before the user takes it out.
  run.files.PrepareMediumChange(run.TargetPath.Drive);
  PlaceOnMessageLine(run, kWhite);
  console.WriteText("Replace diskette and press any key to continue or press Escape to abort");
  console.NewLine();
  const std::string key = console.WaitKey();
  if (window) {
    SetColours(console, kWindowPalette.text);
    EraseWindowMessageLine(run);
    console.SetCursor(22, 1);
    console.WriteText(WindowSeparatorRow());
  }
  if (key == std::string(1, kEscape)) return PassOutcome::RunOver;
  const std::string medium = run.files.ChangeMedium(run.TargetPath.Drive);
  run.MediumFromSeries = !medium.empty();
  ShowMediumInDrive(run, medium);
  // Made again as the user typed it.
  const std::string location = SpelledLocation(run.TargetPath);
  if (!DirExists(run, location)) run.files.MakeDirectory(location);
  return PassOutcome::AnotherPass;
}

}  // namespace qv
