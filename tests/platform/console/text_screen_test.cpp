#include "platform/console/text_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/cp437.h"

namespace qv {
namespace {

// Counted from 1, so the last cell is {25, 80}.
struct Position {
  int row, column;
};

// From column 75 six cells are left in the row. Ten characters do not fit there but fit a row, so
// they move whole to row 4 and end at column 11. Ninety fit no row, so they start in place: 6 in
// row 3, 80 in row 4 and 4 in row 5, which leaves the cursor at {5, 5}.
TEST(TextScreen, WrappingRules) {
  const struct {
    const char* what;
    Position start;
    size_t length;
    Position end;
    Position firstCell;
  } cases[] = {
      {"fits in the row", {3, 1}, 10, {3, 11}, {3, 1}},
      {"fills the row exactly", {3, 1}, 80, {4, 1}, {3, 1}},
      {"too long for the rest, fits a row: next row", {3, 75}, 10, {4, 11}, {4, 1}},
      {"longer than a row: wraps in place", {3, 75}, 90, {5, 5}, {3, 75}},
      {"last cell of row 25 does not scroll", {25, 71}, 10, {25, 80}, {25, 71}},
  };
  for (const auto& c : cases) {
    TextScreen screen;
    screen.SetCursor(c.start.row, c.start.column);
    screen.WriteText(std::string(c.length, 'x'));
    EXPECT_EQ(screen.CursorRow(), c.end.row) << c.what;
    EXPECT_EQ(screen.CursorColumn(), c.end.column) << c.what;
    EXPECT_EQ(screen.At(c.firstCell.row, c.firstCell.column).character, 'x') << c.what;
  }
}

// Filling the last cell leaves the cursor on it and puts off the scroll until another character
// needs room. Without that delay, a full bottom row would push the top row off the screen.
TEST(TextScreen, AFurtherCharacterAfterTheLastCellScrolls) {
  TextScreen screen;
  screen.SetCursor(1, 1);
  screen.WriteText("top");
  screen.SetCursor(25, 80);
  screen.WriteText("a");
  EXPECT_EQ(screen.At(1, 1).character, 't');  // no scroll yet
  screen.WriteText("b");
  EXPECT_EQ(screen.At(1, 1).character, ' ');  // row 1 scrolled away
  EXPECT_EQ(screen.At(24, 80).character, 'a');
  EXPECT_EQ(screen.At(25, 1).character, 'b');
  EXPECT_EQ(screen.CursorRow(), 25);
  EXPECT_EQ(screen.CursorColumn(), 2);
}

TEST(TextScreen, NewLineScrollsAtTheBottom) {
  TextScreen screen;
  screen.WriteText("first");
  screen.SetCursor(25, 5);
  screen.WriteText("last");
  screen.NewLine();
  // RowText offsets count from 0, so column 5 is offset 4.
  EXPECT_EQ(screen.RowText(24).substr(4, 4), "last");
  EXPECT_EQ(screen.RowText(1).substr(0, 5), "     ");
  EXPECT_EQ(screen.CursorRow(), 25);
  EXPECT_EQ(screen.CursorColumn(), 1);
}

// Many scrolls, more than the screen has rows: every row keeps its own line
// in order, also for a text that wraps from one row into the next and for a
// saved and restored image.
TEST(TextScreen, ManyScrollsKeepEveryRowInPlace) {
  TextScreen screen;
  for (int line = 0; line < 60; ++line) {
    screen.WriteText("line " + std::to_string(line));
    screen.NewLine();
  }
  screen.SetCursor(14, 1);  // the rows that 36 scrolls store last and first
  screen.WriteText(std::string(90, 'x'));
  const auto cells = screen.Cells();
  for (int row = 1; row <= 25; ++row) {
    std::string expected = row == 14   ? std::string(80, 'x')
                           : row == 15 ? std::string(10, 'x')
                           : row < 25  ? "line " + std::to_string(35 + row)
                                       : "";
    expected.resize(80, ' ');
    EXPECT_EQ(screen.RowText(row), expected) << row;
    for (int column = 1; column <= 80; ++column) {
      // Cells, Row and At must agree: the first two count from 0, At from 1.
      ASSERT_EQ(cells[static_cast<size_t>((row - 1) * 80 + column - 1)], screen.At(row, column));
      ASSERT_EQ(screen.Row(row)[column - 1], screen.At(row, column));
    }
  }
  TextScreen copy;
  // The image goes from a scrolled screen to a fresh one and back, so neither saving nor restoring
  // may depend on how far a screen has scrolled.
  copy.RestoreCells(screen.SaveCells());
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(copy.RowText(row), screen.RowText(row)) << row;
  screen.RestoreCells(copy.SaveCells());
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(copy.RowText(row), screen.RowText(row)) << row;
}

TEST(TextScreen, TabTo) {
  TextScreen screen;
  screen.SetCursor(2, 5);
  screen.TabTo(10);
  EXPECT_EQ(screen.CursorColumn(), 10);
  EXPECT_EQ(screen.CursorRow(), 2);
  screen.TabTo(10);  // already there
  EXPECT_EQ(screen.CursorColumn(), 10);
  screen.TabTo(4);  // past it: that column of the next row
  EXPECT_EQ(screen.CursorRow(), 3);
  EXPECT_EQ(screen.CursorColumn(), 4);
}

// The low four bits hold the foreground and the next three the background. A foreground of 16 or
// more sets the top bit: 20 on 1 is 16 + 4, so 0x80 + 0x10 + 0x04 = 0x94.
TEST(TextScreen, AttributeBytes) {
  const struct {
    int fg, bg;
    uint8_t attribute;
  } cases[] = {{7, 0, 0x07},  {12, 1, 0x1C}, {0, 7, 0x70},
               {15, 1, 0x1F}, {20, 1, 0x94}, {31, 7, 0xFF}};
  for (const auto& c : cases) {
    TextScreen screen;
    screen.SetColor(c.fg, c.bg);
    screen.WriteText("a");
    EXPECT_EQ(screen.At(1, 1).attribute, c.attribute) << c.fg << " on " << c.bg;
  }
}

TEST(TextScreen, ClearSaveRestore) {
  TextScreen screen;
  screen.SetColor(14, 1);
  screen.ClearScreen();
  EXPECT_EQ(screen.At(13, 40), (Cell{' ', 0x1E}));
  screen.SetCursor(5, 5);
  screen.WriteText("keep");
  const auto image = screen.SaveCells();
  ASSERT_EQ(image.size(), 4000u);
  // The image holds two bytes a cell, the character and then its attribute, row by row: 25 * 80 *
  // 2 = 4000. Row 5, column 5 is cell 324, so its character is byte 648.
  EXPECT_EQ(image[2 * (4 * 80 + 4)], 'k');
  EXPECT_EQ(image[2 * (4 * 80 + 4) + 1], 0x1E);
  screen.SetColor(7, 0);
  screen.ClearScreen();
  screen.SetCursor(9, 9);
  screen.RestoreCells(image);
  EXPECT_EQ(screen.At(5, 5).character, 'k');
  EXPECT_EQ(screen.CursorRow(), 9);  // the position does not move
}

// A drawing of several steps reaches the viewer as one change, made when
// the outermost batch ends, with everything drawn; no change, no call.
TEST(TextScreen, ABatchIsOneChange) {
  // Keeps row 1 as it looks at the moment of each call, which shows how often the sink is called
  // and whether the drawing was complete by then.
  struct Counting : qv::ScreenSink {
    void Changed(const qv::TextScreen& screen) override { rows.push_back(screen.RowText(1)); }
    std::vector<std::string> rows;
  } sink;
  qv::TextScreen screen(&sink);
  {
    const qv::TextScreen::Batch outer(screen);
    {
      const qv::TextScreen::Batch inner(screen);
      screen.SetCursor(1, 1);
      screen.WriteText("bar");
    }
    // The inner batch has ended here, but the outer one still holds the call back.
    screen.WriteRepeated('#', 3);
    EXPECT_TRUE(sink.rows.empty());
  }
  ASSERT_EQ(sink.rows.size(), 1u);
  EXPECT_EQ(sink.rows[0].substr(0, 6), "bar###");
  { const qv::TextScreen::Batch quiet(screen); }
  EXPECT_EQ(sink.rows.size(), 1u);
  // Outside a batch a write reports at once.
  screen.WriteText("!");
  EXPECT_EQ(sink.rows.size(), 2u);
}

TEST(Cp437, GlyphsAndUnknownCharacters) {
  EXPECT_EQ(Cp437Glyph(16), "\u25BA");
  EXPECT_EQ(Cp437Glyph(178), "\u2593");
  EXPECT_EQ(Cp437Glyph(251), "\u221A");
  EXPECT_EQ(Cp437Glyph(179), "\u2502");
  // A character without a code gives one "?", however many bytes it has, while invalid input gives
  // one for each bad byte.
  EXPECT_EQ(Utf8ToCp437("A\u2593\u00e4\u4e2d"), (std::vector<uint8_t>{'A', 178, 132, '?'}));
  EXPECT_EQ(Utf8ToCp437("\xff\xfe"), (std::vector<uint8_t>{'?', '?'}));
  // The way back works only if no two codes from 1 to 255 share a glyph. Code 0 is left out.
  for (int code = 1; code < 256; ++code) {
    const auto back = Utf8ToCp437(Cp437Glyph(static_cast<uint8_t>(code)));
    ASSERT_EQ(back.size(), 1u) << code;
    EXPECT_EQ(back[0], code) << code;
  }
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The characters of a row from column 1, as UTF-8, trailing blanks removed.
std::string Shown(const TextScreen& screen, int row) {
  std::string text = screen.RowText(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// On a screen that shows Unicode a wide character takes two cells, a
// combining mark none; a character code page 437 has stays its code.
TEST(TextScreenUnicode, WideCharactersAndMarksTakeTheirCells) {
  TextScreen screen(nullptr, 80, CellSet::Unicode);
  screen.WriteText("\u65e5\u00e9e\u0301\u0141");
  EXPECT_EQ(screen.CursorColumn(), 6);
  EXPECT_EQ(screen.At(1, 1).width, 2);
  EXPECT_EQ(screen.At(1, 2).width, 0);
  EXPECT_EQ(screen.At(1, 3).character, 130);  // é is code page 437's own
  EXPECT_TRUE(screen.At(1, 3).IsPlain());
  EXPECT_EQ(screen.At(1, 4).mark, U'\u0301');
  EXPECT_EQ(screen.At(1, 5).code, U'\u0141');
  EXPECT_EQ(screen.At(1, 5).character, '?');  // the DOS image's view of it
  EXPECT_EQ(Shown(screen, 1), "\u65e5\u00e9e\u0301\u0141");

  // The same text on a code page 437 screen: '?' for what it lacks, as ever.
  TextScreen dos;
  dos.WriteText("\u65e5\u00e9e\u0301\u0141");
  EXPECT_EQ(Shown(dos, 1), "?\u00e9e??");
}

TEST(TextScreenUnicode, AWideCharacterIsNeverSplit) {
  TextScreen screen(nullptr, 80, CellSet::Unicode);
  // No room for both halves in the last column: it stays blank and the
  // character goes on in the next row, as on a terminal.
  screen.SetCursor(3, 80);
  screen.WriteText("\u65e5");
  EXPECT_EQ(screen.At(3, 80).character, ' ');
  EXPECT_EQ(screen.At(4, 1).width, 2);
  EXPECT_EQ(screen.CursorRow(), 4);
  EXPECT_EQ(screen.CursorColumn(), 3);

  // Writing over one half blanks the other.
  screen.SetCursor(5, 1);
  screen.WriteText("\u65e5\u672c\u8a9e");
  screen.SetCursor(5, 2);
  screen.WriteText("x");
  screen.SetCursor(5, 5);
  screen.WriteText("y");
  EXPECT_EQ(Shown(screen, 5), " x\u672cy");
  for (int column = 2; column <= 6; ++column) {  // every right half after its character
    EXPECT_EQ(screen.At(5, column).width == 0, screen.At(5, column - 1).width == 2) << column;
  }

  // The rule for a text that does not fit the rest of the row counts cells.
  screen.SetCursor(7, 75);
  screen.WriteText("\u65e5\u672c\u8a9e");  // 6 cells, 6 left: fits
  EXPECT_EQ(screen.At(7, 75).width, 2);
  screen.SetCursor(8, 76);
  screen.WriteText("\u65e5\u672c\u8a9e");  // 5 left: the next row
  EXPECT_EQ(screen.At(9, 1).width, 2);
}

// The plain layout takes a terminal's width; the window its 80 columns, and
// what is saved before comes back at its own width.
TEST(TextScreenUnicode, WidthsChangeAndComeBack) {
  TextScreen screen(nullptr, 132, CellSet::Unicode);
  screen.SetCursor(2, 120);
  screen.WriteText("wide \u65e5");
  EXPECT_EQ(screen.CursorColumn(), 127);
  const TextScreen::Image saved = screen.Save();
  screen.SetColumns(80);
  EXPECT_EQ(screen.Columns(), 80);
  EXPECT_EQ(screen.CursorColumn(), 80);
  screen.ClearScreen();
  screen.WriteText(std::string(80, '-'));
  EXPECT_EQ(screen.CursorRow(), 2);  // the 80th cell ends the row
  screen.Restore(saved);
  EXPECT_EQ(screen.Columns(), 132);
  EXPECT_EQ(Shown(screen, 2), std::string(119, ' ') + "wide \u65e5");
  EXPECT_EQ(screen.SaveCells().size(), 25u * 132 * 2);
}

}  // namespace
}  // namespace qv
