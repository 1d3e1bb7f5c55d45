#include "platform/terminal/terminal_renderer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qv::CellGrid;
using qv::CursorState;
using qv::RenderFrame;
using qv::RenderOptions;
using qv::TerminalState;

constexpr int kColumns = qv::TextScreen::kColumns;

// A terminal that shows a blank model, cursor hidden at the top left.
TerminalState SettledTerminal() {
  // Position and visibility are set to known values so that expected strings need no opening
  // cursor move or hide sequence; the last test shows what an unknown state costs.
  TerminalState state = TerminalState::Blank();
  state.row = 1;
  state.column = 1;
  state.cursorVisible = 0;
  return state;
}

CellGrid BlankGrid(int columns = kColumns) {
  return CellGrid(static_cast<size_t>(qv::TextScreen::kRows * columns));
}

// Row and column count from 1, so row 2, column 10 is index kColumns + 9. Nothing is clipped: text
// past the last column runs on into the next row, and the caller must stay inside the grid. Calls
// add to what the grid already holds.
void Put(CellGrid& grid, int row, int column, const std::string& ascii, uint8_t attribute = 0x07) {
  for (char c : ascii) {
    grid[static_cast<size_t>((row - 1) * kColumns + column - 1)] =
        qv::Cell{static_cast<uint8_t>(c), attribute};
    ++column;
  }
}

// The same place and visibility as in SettledTerminal, so a frame without changes has no cursor
// work either.
const CursorState kHiddenHome{1, 1, false};

TEST(TerminalRenderer, NothingChangedSendsNothing) {
  TerminalState state = SettledTerminal();
  EXPECT_EQ(RenderFrame(state, BlankGrid(), kHiddenHome, RenderOptions{}), "");
}

TEST(TerminalRenderer, SendsOnlyTheChangedCellsAndParksTheCursor) {
  TerminalState state = SettledTerminal();
  CellGrid now = BlankGrid();
  Put(now, 3, 5, "Hi", 0x1E);
  EXPECT_EQ(RenderFrame(state, now, kHiddenHome, RenderOptions{}),
            "\x1b[?7l\x1b[3;5H\x1b[0;93;44mHi\x1b[0m\x1b[1H\x1b[?7h");
  // The state now matches: the same cells again cost nothing.
  EXPECT_EQ(RenderFrame(state, now, kHiddenHome, RenderOptions{}), "");

  // Only the "i" in column 6 becomes "o"; the "H" beside it is not sent again.
  Put(now, 3, 6, "o", 0x1E);
  EXPECT_EQ(RenderFrame(state, now, kHiddenHome, RenderOptions{}),
            "\x1b[?7l\x1b[3;6H\x1b[0;93;44mo\x1b[0m\x1b[1H\x1b[?7h");
}

TEST(TerminalRenderer, MovesTheCursorAsLittleAsItCan) {
  struct Case {
    const char* name;
    int secondColumn;  // a second change on row 2, after "A" in column 10
    int secondRow;
    const char* between;  // what goes between the two glyphs
  };
  // After "A" the cursor is in column 11. Reaching column 14 takes three blanks, one byte less
  // than ESC [3C, while reaching column 20 takes nine blanks against the four bytes of ESC [9C. A
  // move to column 1 leaves the column out.
  const Case cases[] = {
      {"next cell", 11, 2, ""},
      {"short gap is rewritten", 14, 2, "   "},
      {"longer gap is skipped", 20, 2, "\x1b[9C"},
      {"next row, column 1", 1, 3, "\x1b[3H"},
      {"another row", 40, 7, "\x1b[7;40H"},
  };
  for (const Case& c : cases) {
    TerminalState state = SettledTerminal();
    CellGrid now = BlankGrid();
    Put(now, 2, 10, "A");
    Put(now, c.secondRow, c.secondColumn, "B");
    EXPECT_EQ(
        RenderFrame(state, now, kHiddenHome, RenderOptions{}),
        std::string("\x1b[?7l\x1b[2;10H\x1b[0;37;40mA") + c.between + "B\x1b[0m\x1b[1H\x1b[?7h")
        << c.name;
  }
}

// Each cell differs from its neighbour in one property, so one parameter is enough: 0x07 to 0x0C
// sends 91, 0x0C to 0x1C sends 44. The frame ends on row 1, where a bare carriage return parks the
// cursor.
TEST(TerminalRenderer, ChangesOnlyTheRenditionThatDiffers) {
  TerminalState state = SettledTerminal();
  CellGrid now = BlankGrid();
  Put(now, 1, 1, "a", 0x07);
  Put(now, 1, 2, "b", 0x0C);  // new foreground only
  Put(now, 1, 3, "c", 0x1C);  // new background only
  Put(now, 1, 4, "d", 0x9C);  // blinking
  Put(now, 1, 5, "e", 0x1C);  // blink off
  EXPECT_EQ(RenderFrame(state, now, kHiddenHome, RenderOptions{}),
            "\x1b[?7l\x1b[0;37;40ma\x1b[91mb\x1b[44mc\x1b[5md\x1b[25me\x1b[0m\r\x1b[?7h");
}

// Text-mode colour numbers run blue-green-red, ANSI's red-green-blue.
TEST(TerminalRenderer, MapsTextModeColoursToAnsi) {
  struct Case {
    uint8_t attribute;
    const char* color;
    const char* monochrome;
  };
  // The low four bits are the foreground, the next three the background, the top bit blinking:
  // 0x8E is blink, foreground 14 (93) and background 0 (40). Without colour a bright foreground
  // becomes bold and black on white becomes reverse, while 0x17 has nothing left to show.
  const Case cases[] = {
      {0x00, "30;40", ""},      {0x01, "34;40", ""},      {0x02, "32;40", ""},
      {0x03, "36;40", ""},      {0x04, "31;40", ""},      {0x05, "35;40", ""},
      {0x06, "33;40", ""},      {0x07, "37;40", ""},      {0x08, "90;40", "1"},
      {0x09, "94;40", "1"},     {0x0A, "92;40", "1"},     {0x0B, "96;40", "1"},
      {0x0C, "91;40", "1"},     {0x0D, "95;40", "1"},     {0x0E, "93;40", "1"},
      {0x0F, "97;40", "1"},     {0x17, "37;44", ""},      {0x27, "37;42", ""},
      {0x37, "37;46", ""},      {0x47, "37;41", ""},      {0x57, "37;45", ""},
      {0x67, "37;43", ""},      {0x70, "30;47", "7"},     {0x1F, "97;44", "1"},
      {0x8E, "5;93;40", "1;5"}, {0xF0, "5;30;47", "5;7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qv::AttributeParameters(c.attribute, true), c.color) << int{c.attribute};
    EXPECT_EQ(qv::AttributeParameters(c.attribute, false), c.monochrome) << int{c.attribute};
  }
}

// The blue background of "n" is lost, so leaving reverse (27) is all it needs; "!" adds bold for
// its bright foreground.
TEST(TerminalRenderer, WithoutColourSendsNoColourCodes) {
  TerminalState state = SettledTerminal();
  CellGrid now = BlankGrid();
  Put(now, 1, 1, "T", 0x70);
  Put(now, 1, 2, "n", 0x17);
  Put(now, 1, 3, "!", 0x1C);
  RenderOptions options;
  options.color = false;
  EXPECT_EQ(RenderFrame(state, now, kHiddenHome, options),
            "\x1b[?7l\x1b[0;7mT\x1b[27mn\x1b[1m!\x1b[0m\r\x1b[?7h");
}

TEST(TerminalRenderer, ShowsCodePage437AsUnicode) {
  TerminalState state = SettledTerminal();
  CellGrid now = BlankGrid();
  const uint8_t codes[] = {16, 178, 177, 179, 218, 196, 1, 0xE1};
  for (size_t i = 0; i < sizeof codes; ++i) now[i] = qv::Cell{codes[i], 0x07};
  EXPECT_EQ(RenderFrame(state, now, kHiddenHome, RenderOptions{}),
            "\x1b[?7l\x1b[0;37;40m►▓▒│┌─☺ß\x1b[0m\r\x1b[?7h");
}

TEST(TerminalRenderer, BlanksThatLookTheSameAreNotSent) {
  TerminalState state = SettledTerminal();
  CellGrid now = BlankGrid();
  Put(now, 4, 1, "    ", 0x0C);  // other foreground: the same on the screen
  now[0] = qv::Cell{0, 0x07};    // code 0 shows as a blank too
  EXPECT_EQ(RenderFrame(state, now, kHiddenHome, RenderOptions{}), "");
  // The first cell alone is sent: the other three still differ from the terminal only in a
  // foreground that blanks do not show.
  Put(now, 4, 1, " ", 0x1C);  // another background is a change
  EXPECT_EQ(RenderFrame(state, now, kHiddenHome, RenderOptions{}),
            "\x1b[?7l\x1b[4H\x1b[0;91;44m \x1b[0m\x1b[1H\x1b[?7h");
}

TEST(TerminalRenderer, NarrowTerminalGetsWhatFitsAndTheRestLater) {
  TerminalState state = SettledTerminal();
  CellGrid now = BlankGrid();
  Put(now, 1, 39, "abcd");
  RenderOptions narrow;
  narrow.width = 40;
  // Columns 41 and 42 are not sent. After the last column the cursor's place
  // is not trusted, so the park uses an absolute move.
  EXPECT_EQ(RenderFrame(state, now, kHiddenHome, narrow),
            "\x1b[?7l\x1b[38C\x1b[0;37;40mab\x1b[0m\x1b[1H\x1b[?7h");
  // The cells cut off before were not recorded as shown, so the full-width frame sends just those,
  // 40 columns to the right of column 1. It ends short of the last column, so a carriage return is
  // trusted again.
  EXPECT_EQ(RenderFrame(state, now, kHiddenHome, RenderOptions{}),
            "\x1b[?7l\x1b[40C\x1b[0;37;40mcd\x1b[0m\r\x1b[?7h");
}

TEST(TerminalRenderer, ShortTerminalShowsTheBottomRows) {
  TerminalState state = SettledTerminal();
  CellGrid now = BlankGrid();
  Put(now, 5, 1, "gone");
  Put(now, 20, 1, "seen");
  RenderOptions shortTerminal;
  shortTerminal.height = 10;
  // The terminal row is the model row plus firstRow minus 1: row 20 lands on 5, and row 5 would
  // land on -10, so "gone" is not sent.
  shortTerminal.firstRow = -14;  // model row 16 on terminal row 1, row 25 at the bottom
  // "seen" already leaves the cursor in column 5, so it only has to be shown.
  const CursorState cursor{20, 5, true};
  EXPECT_EQ(RenderFrame(state, now, cursor, shortTerminal),
            "\x1b[?7l\x1b[5H\x1b[0;37;40mseen\x1b[0m\x1b[?7h\x1b[?25h");
}

TEST(TerminalRenderer, ForeignRowsAreNeverDrawn) {
  TerminalState state = SettledTerminal();
  CellGrid now = BlankGrid();
  Put(now, 1, 10, "bar");
  Put(now, 4, 1, "mine");
  RenderOptions options;
  // The array counts from 0, so these entries are model rows 1 to 3. The held-back "bar" must stay
  // unrecorded in the state, or the second frame would not send it.
  options.mayDraw[0] = options.mayDraw[1] = options.mayDraw[2] = false;
  EXPECT_EQ(RenderFrame(state, now, CursorState{4, 5, false}, options),
            "\x1b[?7l\x1b[4H\x1b[0;37;40mmine\x1b[0m\x1b[?7h");
  // Once the row may be drawn, what it holds is sent.
  EXPECT_EQ(RenderFrame(state, now, CursorState{4, 5, false}, RenderOptions{}),
            "\x1b[?7l\x1b[1;10H\x1b[0;37;40mbar\x1b[0m\x1b[4;5H\x1b[?7h");
}

TEST(TerminalRenderer, CursorIsShownOnlyWhereTheTerminalHasIt) {
  struct Case {
    const char* name;
    CursorState cursor;
    int width;
    const char* expected;
  };
  // No cell changes here, so neither the wrap switches nor a rendition appear. Column 60 does not
  // exist on a terminal 40 wide, and the cursor stays hidden there rather than showing in a wrong
  // place.
  const Case cases[] = {
      {"shown", {5, 10, true}, 80, "\x1b[5;10H\x1b[?25h"},
      {"hidden stays hidden", {5, 10, false}, 80, "\x1b[5;10H"},
      {"beyond a narrow terminal", {5, 60, true}, 40, ""},
  };
  for (const Case& c : cases) {
    TerminalState state = SettledTerminal();
    RenderOptions options;
    options.width = c.width;
    EXPECT_EQ(RenderFrame(state, BlankGrid(), c.cursor, options), c.expected) << c.name;
  }
}

// Hiding comes before the first glyph and showing comes last, so the cursor is not seen running
// along with the drawing.
TEST(TerminalRenderer, VisibleCursorIsHiddenWhileDrawing) {
  TerminalState state = SettledTerminal();
  state.cursorVisible = 1;
  CellGrid now = BlankGrid();
  Put(now, 1, 1, "x");
  EXPECT_EQ(RenderFrame(state, now, CursorState{1, 2, true}, RenderOptions{}),
            "\x1b[?25l\x1b[?7l\x1b[0;37;40mx\x1b[0m\x1b[?7h\x1b[?25h");
}

TEST(TerminalRenderer, ForgottenStateRedrawsEverything) {
  TerminalState state = SettledTerminal();
  // With nothing known, even blanks, an already hidden cursor and the home position have to be
  // sent again.
  state.Forget();
  RenderOptions tiny;
  // Two columns of one row keep the full redraw down to two blanks in the expected string.
  tiny.width = 2;
  tiny.height = 1;  // model row 1 only
  EXPECT_EQ(RenderFrame(state, BlankGrid(), kHiddenHome, tiny),
            "\x1b[?25l\x1b[?7l\x1b[1H\x1b[0;37;40m  \x1b[0m\x1b[1H\x1b[?7h");
}

}  // namespace

namespace {

// The cells a Unicode screen gives a text at row 1, column 1 of `columns`.
CellGrid GridWith(const std::string& utf8, int columns = kColumns) {
  qv::TextScreen screen(nullptr, columns, qv::CellSet::Unicode);
  screen.WriteText(utf8);
  return screen.Cells();
}

// A wide character is sent once for its two cells, and the cursor is known
// two columns on; a change to a right half redraws its character; a wide
// character that the terminal has only one column for is a blank.
TEST(TerminalRenderer, SendsWideCharactersAndMarksOnce) {
  TerminalState state = SettledTerminal();
  CellGrid now = GridWith("\u65e5x e\u0301");
  EXPECT_EQ(RenderFrame(state, now, kHiddenHome, RenderOptions{}),
            "\x1b[?7l\x1b[0;37;40m\u65e5x e\u0301\x1b[0m\r\x1b[?7h");

  now = GridWith("\u65e5y e\u0301");  // only the cell after the wide character
  EXPECT_EQ(RenderFrame(state, now, kHiddenHome, RenderOptions{}),
            "\x1b[?7l\x1b[2C\x1b[0;37;40my\x1b[0m\r\x1b[?7h");

  now = GridWith("\u672cy e\u0301");
  EXPECT_EQ(RenderFrame(state, now, kHiddenHome, RenderOptions{}),
            "\x1b[?7l\x1b[0;37;40m\u672c\x1b[0m\r\x1b[?7h");

  TerminalState wide = TerminalState::Blank(132);
  wide.row = 1;
  wide.column = 1;
  wide.cursorVisible = 0;
  qv::TextScreen screen(nullptr, 132, qv::CellSet::Unicode);
  screen.SetCursor(1, 80);
  screen.WriteText("\u65e5");
  RenderOptions narrow;  // an 80-column terminal shows the first 80 columns
  EXPECT_EQ(RenderFrame(wide, screen.Cells(), kHiddenHome, narrow),
            "\x1b[?7l\x1b[79C\x1b[0;37;40m \x1b[0m\x1b[1H\x1b[?7h");
}

}  // namespace
