/*
 * Draws progress bars from byte counts and writes the closing summary from the run's counters,
 * both in a window and a plain form. ShowProgress turns bytes into fractions, and DrawBar turns
 * each fraction into coloured cells and a percentage. ShowSummary sends a dry run to its own
 * counts and otherwise picks the counters for one diskette or the whole run. Nothing here changes
 * the counts, and neither entry point writes when output is off.
 */
#include "screen/progress.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "run/run.h"
#include "screen/number_format.h"
#include "screen/palette.h"

namespace qv {
namespace {

constexpr uint8_t kDone = 178;       // ▓
constexpr uint8_t kRemaining = 177;  // ▒

// A fraction held as a 4-byte float, kept to 0..1: a file that grew since it
// was listed shows full bars, and an empty set of files counts as complete.
float Fraction(int64_t part, int64_t whole) {
  if (whole <= 0) return 1.0f;
  // Both sides become floats before the division; dividing the integers would give 0 until the
  // very end.
  const float fraction = static_cast<float>(part) / static_cast<float>(whole);
  return std::clamp(fraction, 0.0f, 1.0f);
}

int WholeCells(float fraction) {
  // The cast rounds down: 0.99 gives 59.4 and so 59 of the 60 cells, leaving one red until the
  // copy is practically complete.
  return static_cast<int>(fraction * ProgressBarWidth);
}
int64_t Percent(float fraction) {
  // Rounded down as well, so 2 of 3 bytes show as 66.
  return static_cast<int64_t>(fraction * 100.0f);
}

void WriteRun(TextScreen& screen, uint8_t code, int count) {
  screen.WriteRepeated(code, count);
}

void DrawBar(Run& run, int row, int column, float fraction, int doneColour, int background,
             const char* percentTemplate) {
  Console& console = run.console;
  // The done and remaining cells add up to ProgressBarWidth, so the percentage starts in the same
  // column at every fraction. A bar begun in column 10 has it from column 70.
  const int done = WholeCells(fraction);
  console.SetCursor(row, column);
  if (done > 0) {
    console.SetColor(doneColour, background);
    WriteRun(console.Screen(), kDone, done);
  }
  if (done < ProgressBarWidth) {
    console.SetColor(kRed, background);
    WriteRun(console.Screen(), kRemaining, ProgressBarWidth - done);
  }
  console.SetColor(kWhite, background);
  console.WriteText(FormatTemplate(percentTemplate, {Percent(fraction)}));
}

}  // namespace

void ShowProgress(Run& run, int64_t done, int64_t size) {
  if (run.options.IsNoOutput()) return;
  const float file = size == 0 ? 1.0f : Fraction(done, size);
  // The current file's bytes are added to those of the files before it, so BytesDone must not hold
  // them yet or they would count twice. With 200 bytes done before, 50 of this file and 1000 in
  // total, the bar stands at 25%.
  const float total = Fraction(done + run.BytesDone, run.list.BytesTotal);
  Console& console = run.console;
  // Lives until the function returns, so it spans both bars and the percentage on the file line.
  const TextScreen::Batch batch(console.Screen());
  if (run.options.IsWindowLayout()) {
    // An empty file gets no bar of its own in the window, while the plain layout shows it at 100%.
    // A size of -1 passes neither test, so the value worked out for `file` is then not shown.
    if (size > 0) {
      DrawBar(run, 4, 10, file, kYellow, kBlue, "  ###%");
      console.NewLine();
    }
    DrawBar(run, 5, 10, total, kLightGreen, kBlue, "  ###%");
    console.NewLine();
    return;
  }
  DrawBar(run, 1, 10, total, kLightGreen, kBlack, " ### %");
  if (size >= 0) {
    // No colour is set here: the percentage takes the white on black that DrawBar left, so the
    // total bar has to come first.
    console.SetCursor(run.CurrentRow, run.columns.ResultColumn);
    console.WriteText(FormatTemplate(" ###%", {Percent(file)}));
  }
}

namespace {

// The summary bar on row 22 of the window.
void WriteSummaryBar(Console& console, const std::string& text) {
  console.SetCursor(22, 2);
  SetColours(console, kWindowBarColours);
  console.WriteText(text);
  console.NewLine();
}

struct CountLine {
  int64_t count;
  const char* line;
};

// The plain summary: a line for each count that is not 0.
void WriteCountLines(Console& console, std::initializer_list<CountLine> lines) {
  SetColours(console, kPlainPalette.text);
  for (const CountLine& line : lines) {
    if (line.count == 0) continue;
    console.WriteText(FormatTemplate(line.line, {line.count}));
    console.NewLine();
  }
}

// What a dry run (/L) would have done, and that it did nothing.
void ShowDryRunSummary(Run& run) {
  Console& console = run.console;
  const DryRunCounts& dry = run.dryRun;
  if (run.options.IsWindowLayout()) {
    // The numbers fill the fields from left to right, so their order must follow the labels.
    WriteSummaryBar(console, FormatTemplate(" Dry run  Copy: ### Move: ### Skip: ### No space: ### "
                                            "Exists: ### Disks: ### ",
                                            {dry.WouldCopy, dry.WouldMove, dry.WouldSkip,
                                             dry.WouldNotFit, dry.WouldAsk, dry.Diskettes}));
    return;
  }
  WriteCountLines(console, {{dry.WouldCopy, "    ### file(s) would be copied"},
                            {dry.WouldMove, "    ### file(s) would be moved"},
                            {dry.WouldSkip, "    ### file(s) would be skipped"},
                            {dry.WouldNotFit, "    ### file(s) would not fit"},
                            {dry.WouldAsk, "    ### file(s) exist: a question would be asked"},
                            {dry.Diskettes, "    ### diskette(s) would be filled"}});
  // Written even when every count is 0, so a dry run that found nothing to do still says so.
  console.WriteText("    Dry run (/L): nothing was changed");
  console.NewLine();
}

}  // namespace

void ShowSummary(Run& run, bool carriedOver) {
  if (run.options.IsNoOutput()) return;
  // Comes before the copy counters are read; `carriedOver` makes no difference to a dry run.
  if (run.options.IsDryRun()) {
    ShowDryRunSummary(run);
    return;
  }
  Console& console = run.console;
  const CopyCounters& counters = run.counters;
  // A diskette's summary counts the skips of its own pass; the last one
  // those of the whole run, so that its counts add up to the files listed.
  const int64_t skipped = carriedOver ? counters.SkippedCount : run.FilesSkipped();
  const int64_t notDone = carriedOver ? counters.GivenUpCount : run.FilesInNoCount();
  if (run.options.IsWindowLayout()) {
    // The widely spaced bar is for a run without failed checks, kept sources or files not done.
    // Otherwise the spacing is narrowed to make room for two more fields.
    if (counters.FailedCheckCount == 0 && counters.SourceKeptCount == 0 && notDone == 0) {
      WriteSummaryBar(console,
                      FormatTemplate(" Ready               Copied: ###     Moved: ###     "
                                     "Skipped: ###             ",
                                     {counters.CopiedCount, counters.MovedCount, skipped}));
    } else {
      WriteSummaryBar(console, FormatTemplate(" Ready  Copied: ###  Moved: ###  Skipped: ### Check "
                                              "failed: ### Not done: ###",
                                              {counters.CopiedCount, counters.MovedCount, skipped,
                                               counters.FailedCheckCount, notDone}));
    }
    return;
  }
  // With 3 copied, 1 skipped and the rest 0, two lines come out, with the numbers aligned on the
  // right of their three-cell fields.
  WriteCountLines(console, {{counters.CopiedCount, "    ### file(s) copied"},
                            {counters.MovedCount, "    ### file(s) moved"},
                            {skipped, "    ### file(s) skipped"},
                            {counters.FailedCheckCount, "    ### file(s) failed the check"},
                            {counters.SourceKeptCount, "    ### file(s) copied, source kept"},
                            {notDone, "    ### file(s) not done"}});
}

}  // namespace qv
