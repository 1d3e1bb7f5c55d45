#include "files/create_target_dir.h"

#include <algorithm>

#include "platform/text/letter_case.h"
#include "run/run.h"
#include "screen/message_line.h"
#include "screen/palette.h"
#include "screen/shortened_path.h"

namespace qv {
namespace {

// Asks "Create directory ... (y/n)?"; false when it cannot be asked.
bool AskToCreate(Run& run, const std::string& path) {
  Console& console = run.console;
  const bool window = run.options.IsWindowLayout();
  if (!window && run.options.IsNoOutput()) return false;
  PlaceOnMessageLine(run, kLightRed);
  static constexpr std::string_view kBefore = "Create directory ";
  static constexpr std::string_view kAfter = " (y/n)? ";
  const size_t fixed = kBefore.size() + kAfter.size();
  const std::string question =
      TextWithPath(kBefore, DosUpper(path), kAfter, NameRoom(run, fixed) + fixed, ScreenCells(run));
  console.WriteText(question);
  console.ShowCursor(true);
  const bool yes = AskYesNo(run);
  console.ShowCursor(false);
  SetColours(console, LayoutPalette(window).text);
  EraseMessageLine(run, console.CursorRow(),
                   std::max(MessageLineWidth(run), TextCells(question, ScreenCells(run))));
  return yes;
}

// A dry run tells the question it would ask, or the directory it would
// create unasked (/Y), and goes on as if the directory were there.
int TellCreateTargetDir(Run& run, const std::string& path) {
  const bool window = run.options.IsWindowLayout();
  if (!run.options.IsAnswerYes() && !window && run.options.IsNoOutput()) return 1;
  const std::string lead =
      run.options.IsAnswerYes() ? "Would create directory " : "Would ask: Create directory ";
  const std::string end = run.options.IsAnswerYes() ? "" : " (y/n)?";
  ShowPathMessage(run, lead, DosUpper(path), end);
  return 0;
}

}  // namespace

int CreateTargetDir(Run& run, const std::string& path) {
  if (run.options.IsDryRun()) return TellCreateTargetDir(run, path);
  if (!run.options.IsAnswerYes() && !AskToCreate(run, path)) return 1;
  try {
    run.files.MakeDirectory(path);
  } catch (const DosError&) {
    ShowMessage(run, "Could not create directory");
    return 1;
  }
  return 0;
}

}  // namespace qv
