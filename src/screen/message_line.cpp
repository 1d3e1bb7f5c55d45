/*
 * Writes messages and questions to the screen, blanks them again and waits for the answering key.
 * The message writers all end in WriteMessage, which is silent when output is off and puts the
 * program's file name in front. Callers size a question with MessageLineWidth or NameRoom before
 * they write it, so that the later erase covers it.
 */
#include "screen/message_line.h"

#include "platform/console/keyboard.h"
#include "platform/text/cp437.h"
#include "platform/text/letter_case.h"
#include "run/run.h"
#include "screen/palette.h"
#include "screen/shortened_path.h"
#include "screen/window.h"

namespace qv {

namespace {

// Only the window has a fixed place for messages; in the plain layout the cursor stays where the
// caller left it.
void PlaceMessage(Run& run, int foreground, bool window) {
  if (window) {
    run.console.SetCursor(kMessageRow, kMessageColumn);
    run.console.SetColor(foreground, kWindowPalette.background);
  } else {
    run.console.SetColor(foreground, kPlainPalette.background);
  }
}

void WriteMessage(Run& run, std::string_view text, bool window) {
  if (run.options.IsNoOutput()) return;
  Console& console = run.console;
  PlaceMessage(run, kLightRed, window);
  const std::string line = run.ProgramFileName + " : " + std::string(text);
  console.WriteText(line);
  console.NewLine();
  SetColours(console, kPlainPalette.text);
  console.MessageWritten(line);
}

}  // namespace

void PlaceOnMessageLine(Run& run, int foreground) {
  PlaceMessage(run, foreground, run.options.IsWindowLayout());
}

void EraseWindowMessageLine(Run& run, size_t width) {
  Console& console = run.console;
  console.SetCursor(kMessageRow, kMessageColumn);
  console.WriteText(std::string(width, ' '));
  console.NewLine();
}

void ShowWindowResult(Run& run, std::string_view text) {
  Console& console = run.console;
  console.SetCursor(kMessageRow, kMessageColumn);
  SetColours(console, kWindowPalette.emphasis);
  console.WriteText(std::string(kResultClearWidth, ' '));
  console.SetCursor(kMessageRow, kMessageColumn);
  console.WriteText(text);
}

void EraseMessageLine(Run& run, int plainRow, size_t plainWidth) {
  Console& console = run.console;
  if (run.options.IsWindowLayout()) {
    EraseWindowMessageLine(run);
  } else {
    console.SetCursor(plainRow, 1);
    console.WriteText(std::string(plainWidth, ' '));
    console.SetCursor(plainRow, 1);
  }
}

size_t MessageLineWidth(const Run& run) {
  return run.options.IsWindowLayout()
             ? kMessageWidth
             : static_cast<size_t>(run.console.Screen().ShownColumns() - 2);
}

// With a width of 78, 60 fixed cells leave 18 for the name; 70 would leave 8, so 12 is returned.
// Comparing the sum first keeps the unsigned subtraction from wrapping below zero.
size_t NameRoom(const Run& run, size_t fixed) {
  constexpr size_t kDosName = 12;
  const size_t width = MessageLineWidth(run);
  return width >= fixed + kDosName ? width - fixed : kDosName;
}

CellSet ScreenCells(const Run& run) {
  return run.console.Screen().Characters();
}

void ShowMessage(Run& run, std::string_view text) {
  WriteMessage(run, text, run.options.IsWindowLayout());
}

void ShowPlainMessage(Run& run, std::string_view text) {
  WriteMessage(run, text, false);
}

void ShowPathMessage(Run& run, std::string_view before, std::string_view path,
                     std::string_view after) {
  const CellSet set = ScreenCells(run);
  const size_t opening = TextCells(run.ProgramFileName, set) + 3;  // " : "
  const size_t fixed = opening + TextCells(before, set) + TextCells(after, set);
  // TextWithPath takes off `before` and `after` itself but knows nothing of the opening, so only
  // the opening is subtracted here. With a width of 78, an opening of 10 and 25 cells of other
  // text, NameRoom gives 43, the width passed is 68 and the path gets 43.
  ShowMessage(run, TextWithPath(before, path, after, NameRoom(run, fixed) + fixed - opening, set));
}

char WaitForChoice(Run& run, std::string_view accepted, char onEnd) {
  // Piped keys that answer nothing, again and again (`yes |`), would keep
  // the question waiting for ever: a long run of them ends it as the end of
  // the input does. A person at a terminal may press what they like.
  const bool stream = run.console.InputFromStream();
  for (int ignored = 0; !stream || ignored < kIgnoredPipedKeys; ++ignored) {
    const std::string key = run.console.WaitKey();
    // Tested before the key is looked at, so whatever WaitKey returns at the end of the input is
    // never taken for an answer.
    if (run.console.InputEnded()) return onEnd;
    // A skipped key still counts towards the limit for piped input.
    if (key.size() != 1) continue;  // extended keys never answer
    const char upper = DosUpper(key[0]);
    if (accepted.find(upper) != std::string_view::npos) return upper;
  }
  return onEnd;
}

bool AskYesNo(Run& run) {
  // The closing null is needed because the array becomes a string_view by way of a C string.
  // Escape ends the wait like N, and both give false.
  static constexpr char kAnswers[] = {'Y', 'N', kEscape, '\0'};
  return WaitForChoice(run, kAnswers, 'N') == 'Y';
}

}  // namespace qv
