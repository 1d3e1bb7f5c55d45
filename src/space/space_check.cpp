#include "space/space_check.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "files/rename_move.h"
#include "run/run.h"
#include "run/tree_path.h"
#include "screen/message_line.h"
#include "screen/palette.h"

namespace qv {
namespace {

enum class Decision { GoOn, Fit, Stop };

bool IsDisketteDrive(const std::string& drive) {
  return drive == "A:" || drive == "B:";
}

// Writes a question on the message line, waits for its answer, then blanks it.
template <typename Answer>
auto AskOnMessageLine(Run& run, const std::string& question, Answer answer) {
  Console& console = run.console;
  PlaceOnMessageLine(run, kLightRed);
  console.WriteText(question);
  console.ShowCursor(true);
  const auto result = answer();
  console.ShowCursor(false);
  EraseMessageLine(run, console.CursorRow(), 70);
  return result;
}

constexpr std::string_view kContinueAnyway =
    "Not enough disk space for all files, continue anyway (Y/N)?";
constexpr std::string_view kContinueOrFit =
    "Not enough disk space for all files, continue (Y/N/Fit)?";

// A dry run tells the question and goes on, as if the answer were yes.
Decision TellQuestion(Run& run, std::string_view question) {
  ShowMessage(run, "Would ask: " + std::string(question));
  return Decision::GoOn;
}

Decision AskContinueAnyway(Run& run) {
  const bool yes =
      AskOnMessageLine(run, std::string(kContinueAnyway) + " ", [&run] { return AskYesNo(run); });
  return yes ? Decision::GoOn : Decision::Stop;
}

Decision AskContinueOrFit(Run& run) {
  const char key = AskOnMessageLine(run, std::string(kContinueOrFit) + " ",
                                    [&run] { return WaitForChoice(run, "YNF", 'N'); });
  if (key == 'Y') return Decision::GoOn;
  if (key == 'N') return Decision::Stop;
  run.options.SetFlag(Flag::FitToDiskettes, true);
  return Decision::Fit;
}

Decision Decide(Run& run) {
  if (run.options.IsFitToDiskettes()) return Decision::Fit;
  // A rename takes no room, however big the file.
  if (MovesByRename(run)) return Decision::GoOn;
  const uint64_t free = DriveFreeBytes(run, SpelledLocation(run.TargetPath));
  if (static_cast<uint64_t>(run.list.BytesTotal) <= free) return Decision::GoOn;
  if (run.options.IsAnswerYes()) return Decision::GoOn;
  if (!run.options.IsWindowLayout() && run.options.IsNoOutput()) return Decision::Stop;
  if (run.options.IsDryRun()) {
    return TellQuestion(run,
                        IsDisketteDrive(run.TargetPath.Drive) ? kContinueOrFit : kContinueAnyway);
  }
  return IsDisketteDrive(run.TargetPath.Drive) ? AskContinueOrFit(run) : AskContinueAnyway(run);
}

}  // namespace

uint64_t DriveFreeBytes(Run& run, const std::string& path) {
  return run.files.FreeBytes(path);
}

uint64_t FreeBytesForFile(Run& run, const std::string& directory, int64_t length) {
  return run.FreeSpace.For(run.files, directory, length, run.console.NowNanos());
}

void FitToDiskettes(Run& run) {
  FileList& list = run.list;
  std::vector<size_t> order(list.FileCount());
  std::iota(order.begin(), order.end(), size_t{1});
  std::stable_sort(order.begin(), order.end(),
                   [&list](size_t a, size_t b) { return list.Size(a) > list.Size(b); });
  std::vector<size_t> kept;
  kept.reserve(order.size());
  // A diskette drive that tells how much an empty diskette takes (an image
  // series: 1,457,664 bytes) leaves out what would only ask for a diskette
  // that cannot take it.
  const uint64_t empty = run.files.EmptyMediumBytes(run.TargetPath.Drive);
  const int64_t capacity =
      empty > 0 ? std::min(DisketteCapacity, static_cast<int64_t>(empty)) : DisketteCapacity;
  for (size_t i : order) {
    if (list.Size(i) > capacity) {
      // It never fits on one diskette: named, so that no file is left out
      // without a word.
      ShowPathMessage(run, "", ShownTreePath(list.Name(i)), "  is larger than a diskette");
      list.BytesTotal -= list.CountedSize(i);
      ++run.counters.GivenUpCount;
    } else {
      kept.push_back(i);
    }
  }
  list.Keep(kept);
}

bool CheckSpaceAndFit(Run& run) {
  switch (Decide(run)) {
    case Decision::GoOn:
      return true;
    case Decision::Stop:
      return false;
    case Decision::Fit:
      // The result is true even when every file was too big and the list is now empty.
      FitToDiskettes(run);
      return true;
  }
  return false;
}

}  // namespace qv
