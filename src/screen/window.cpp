/*
 * Draws the framed window and puts the earlier screen back when it closes. DrawWindow saves the
 * screen, enters the window and writes the frame from top to bottom; RestoreScreen undoes this
 * from what SaveScreen left in the run. Most rows follow each other without a line break, so each
 * has to fill exactly 80 cells.
 */
#include "screen/window.h"

#include "platform/text/cp437.h"
#include "run/run.h"
#include "screen/palette.h"

namespace qv {
namespace {

std::string Repeat(uint8_t code, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += Cp437Char(code);
  return out;
}

// Box-drawing characters of code page 437.
constexpr uint8_t kTopLeft = 218, kTopRight = 191, kBottomLeft = 192, kBottomRight = 217;
constexpr uint8_t kTeeRight = 195, kTeeLeft = 180, kTeeDown = 194, kTeeUp = 193;
constexpr uint8_t kHorizontal = 196, kVertical = 179;

std::string Framed(const std::string& inner) {
  return Cp437Char(kVertical) + inner + Cp437Char(kVertical);
}

std::string FullSeparator() {
  return Cp437Char(kTeeRight) + Repeat(kHorizontal, 78) + Cp437Char(kTeeLeft);
}

std::string ListSeparator(uint8_t tee) {
  // 1 + 74 + 1 + 3 + 1 make 80 cells, with the tee in column 76 to meet the divider of
  // WindowListRow.
  return Cp437Char(kTeeRight) + Repeat(kHorizontal, 74) + Cp437Char(tee) + Repeat(kHorizontal, 3) +
         Cp437Char(kTeeLeft);
}

std::string LabelRow(const std::string& label) {
  // The label may have at most 78 characters, as the unsigned subtraction would wrap beyond that.
  // " Owner :" has 8 and gets 70 blanks.
  return Framed(label + std::string(78 - label.size(), ' '));
}

}  // namespace

std::string WindowListRow() {
  return Cp437Char(kVertical) + std::string(74, ' ') + Cp437Char(kVertical) + "   " +
         Cp437Char(kVertical);
}

std::string WindowSeparatorRow() {
  return ListSeparator(kTeeUp);
}

void SaveScreen(Run& run) {
  // Only the row is kept; RestoreScreen pairs it with the column the console has at that time.
  run.SavedCursorRow = run.console.CursorRow();
  run.SavedScreen = run.console.Screen().Save();
}

// The cells go back first, so the terminal leaves the window straight onto
// the earlier screen.
void RestoreScreen(Run& run) {
  run.console.Screen().Restore(run.SavedScreen);
  run.console.LeaveWindow();
  run.console.SetCursor(run.SavedCursorRow, run.console.CursorColumn());
}

void DrawWindow(Run& run) {
  Console& console = run.console;
  // Must come before EnterWindow and ClearScreen, or the cleared window would be saved in place of
  // the earlier screen.
  SaveScreen(run);
  console.EnterWindow();
  console.ClearScreen();

  SetColours(console, kWindowPalette.text);
  // The frame takes 16 cells here and 17 after the title, which leaves 47 for the title in an
  // 80-cell row.
  console.WriteText(Cp437Char(kTopLeft) + Repeat(kHorizontal, 14) + Cp437Char(kTeeLeft));
  SetColours(console, kWindowBarColours);
  console.WriteText(" Quorvatelix " + run.VersionText + " made by Kelderwickplumsteads ");
  SetColours(console, kWindowPalette.text);
  console.WriteText(Cp437Char(kTeeRight) + Repeat(kHorizontal, 15) + Cp437Char(kTopRight));

  console.WriteText(LabelRow(" Owner :"));
  SetColours(console, kWindowPalette.emphasis);
  // The whole row is drawn first and the notice written over its blanks: the label ends in column
  // 9, so column 11 leaves a gap of one. NewLine then moves on to row 3.
  console.SetCursor(2, 11);
  console.WriteText(run.OwnerNotice);
  console.NewLine();
  SetColours(console, kWindowPalette.text);

  console.WriteText(FullSeparator());
  // These two land on rows 4 and 5, where ShowProgress draws its bars from column 10, just clear
  // of the labels.
  console.WriteText(LabelRow(" File :"));
  console.WriteText(LabelRow(" Total:"));
  console.WriteText(ListSeparator(kTeeDown));
  for (int row = kListFirstRow; row <= kListLastRow; ++row) console.WriteText(WindowListRow());
  console.WriteText(WindowSeparatorRow());
  console.WriteText(Framed(std::string(78, ' ')));
  console.WriteText(Cp437Char(kBottomLeft) + Repeat(kHorizontal, 78) + Cp437Char(kBottomRight));

  SetColours(console, kWindowBarColours);
  console.WriteText(std::string(80, ' '));
}

}  // namespace qv
