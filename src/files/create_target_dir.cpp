#include "files/create_target_dir.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "files/resolve_paths.h"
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

// The location `path` would be made in; none for a root, which is there
// or is no drive (or no disk) at all.
std::optional<std::string> ParentLocation(const std::string& path) {
  const size_t start = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  const size_t slash = path.find_last_of('\\');
  if (slash == std::string::npos || slash < start) return path.substr(0, start);
  if (slash + 1 == path.size()) return std::nullopt;
  return path.substr(0, slash == start ? start + 1 : slash);
}

// Whether MakeDirectory would make `path`: its parent stands, or the dry run
// told it made, and no entry has its name.
bool CouldCreate(Run& run, const std::string& path) {
  const std::optional<std::string> parent = ParentLocation(path);
  if (!parent) return false;
  const std::vector<std::string>& made = run.dryRun.DirectoriesMade;
  const bool toldMade = std::any_of(made.begin(), made.end(), [&parent](const std::string& m) {
    return FoldNameCase(m) == FoldNameCase(*parent);
  });
  if (!toldMade && !DirExists(run, *parent)) return false;
  try {
    run.files.GetAttributes(path);
    return false;
  } catch (const DosError&) {
    return true;
  }
}

// A dry run tells the question it would ask, or the directory it would
// create unasked (/Y), and goes on as if the directory were there; one that
// could not be made ends resolution as the real run answered yes would.
int TellCreateTargetDir(Run& run, const std::string& path) {
  const bool yes = run.options.IsAnswerYes();
  if (!yes && !run.options.IsWindowLayout() && run.options.IsNoOutput()) return 1;
  if (!yes) ShowPathMessage(run, "Would ask: Create directory ", DosUpper(path), " (y/n)?");
  if (!CouldCreate(run, path)) {
    ShowMessage(run, "Could not create directory");
    return 1;
  }
  if (yes) ShowPathMessage(run, "Would create directory ", DosUpper(path), "");
  run.dryRun.DirectoriesMade.push_back(path);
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
