#pragma once
// The colour text screen: 25 rows of cells with attribute bytes, one output
// position, the current colours and the cursor's visibility. Every screen of
// the program is drawn here; a ScreenSink shows it to the user.
//
// The screen is 80 columns wide, the window's width, or a wider terminal's
// width; the lines of the plain layout take the terminal's width, also where
// it is narrower (ShownColumns). A cell holds a code page 437 character, or,
// on a screen that shows Unicode (a UTF-8 terminal), any character as
// itself: a wide one takes two cells (the second a right half), a combining
// mark none, drawn on the cell before it.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/screen_sink.h"
#include "platform/text/char_width.h"

namespace qv {

struct Cell {
  // Code page 437, as the DOS cell image holds it: the character, or '?'
  // for one beyond code page 437 (' ' in the right half of a wide one).
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
  // 1; 2 for a wide character; 0 for the right half of one.
  uint8_t width = 1;
  uint8_t spare = 0;  // no padding: rows compare as bytes
  // The character shown where code page 437 lacks it, else 0.
  char32_t code = 0;
  // A combining mark drawn on the character, or 0.
  char32_t mark = 0;
  bool operator==(const Cell&) const = default;
  // Nothing but a code page 437 character.
  bool IsPlain() const { return code == 0 && mark == 0 && width == 1; }
};

// Appends what `cell` shows, as UTF-8: its own character, else `glyph` (its
// code page 437 character as the text is to spell it), then the mark drawn
// on it; nothing for the right half of a wide character.
void AppendCellText(std::string& text, const Cell& cell, std::string_view glyph);

class TextScreen {
 public:
  static constexpr int kRows = 25;
  // The DOS screen's width, and the window's.
  static constexpr int kColumns = 80;
  static constexpr int kFewestColumns = 20;
  static constexpr int kMostColumns = 512;
  static constexpr size_t kImageBytes = kRows * kColumns * 2;

  // `columns`: the width of the terminal it is shown on.
  explicit TextScreen(ScreenSink* sink = nullptr, int columns = kColumns,
                      CellSet set = CellSet::Cp437);

  // While one is alive the sink hears of the changes once, when the last
  // one goes: a drawing of several steps (a bar and its percentage) is one
  // change to whoever shows the screen.
  class Batch {
   public:
    explicit Batch(TextScreen& screen) : screen_(screen) { ++screen_.batches_; }
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    TextScreen& screen_;
  };

  // Everything the screen shows, to put back later.
  struct Image {
    int columns = kColumns;
    std::vector<Cell> cells;  // row by row
  };

  void SetSink(ScreenSink* sink) { sink_ = sink; }

  int Columns() const { return columns_; }
  // The columns the user sees of each row: what a line of the plain layout
  // may fill. Fewer than Columns() on a terminal narrower than 80 columns,
  // where the screen keeps 80 so that no text wraps that did not before.
  int ShownColumns() const { return std::min(shownColumns_, columns_); }
  CellSet Characters() const { return set_; }
  // Each row keeps its first cells; a wider row is blank beyond them.
  void SetColumns(int columns);

  void SetCursor(int row, int column);
  // Foreground 0-15, or 16-31 for the same colour blinking; background 0-7.
  void SetColor(int foreground, int background);
  void WriteText(std::string_view utf8);
  void WriteCodes(const std::vector<uint8_t>& codes);
  // `count` times the same code, as WriteCodes writes them.
  void WriteRepeated(uint8_t code, int count);
  void NewLine();
  void TabTo(int column);
  void ClearScreen();
  void ShowCursor(bool visible);

  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_ > columns_ ? columns_ : column_; }
  bool CursorVisible() const { return cursorVisible_; }

  // The DOS cell image: character and attribute of every cell, row by row
  // (4000 bytes at 80 columns).
  std::vector<uint8_t> SaveCells() const;
  void RestoreCells(const std::vector<uint8_t>& image);
  Image Save() const;
  // The cells and the width they had, without moving the output position.
  void Restore(const Image& image);

  const Cell& At(int row, int column) const { return cells_[Index(row, column)]; }
  // The Columns() cells of a row, left to right.
  const Cell* Row(int row) const { return &cells_[Index(row, 1)]; }
  // All rows, top to bottom.
  std::vector<Cell> Cells() const;
  // The characters of a row as UTF-8, trailing blanks kept.
  std::string RowText(int row) const;

  static uint8_t Attribute(int foreground, int background);

 private:
  // The rows are a ring: a scroll moves where the top row is stored, not
  // the cells.
  size_t Index(int row, int column) const {
    int stored = top_ + row - 1;
    if (stored >= kRows) stored -= kRows;
    return static_cast<size_t>(stored * columns_ + (column - 1));
  }
  Cell& CellAt(int row, int column) { return cells_[Index(row, column)]; }
  // `codeAt(i)` gives the i-th of `count` codes.
  template <typename CodeAt>
  void Write(CodeAt codeAt, size_t count);
  template <typename CodeAt>
  void PutCodes(CodeAt codeAt, size_t count);
  void PutCell(const Cell& cell);
  void WriteUnicode(std::string_view utf8);
  void PutWide(const Cell& lead);
  void AddMark(char32_t mark);
  // Cells first to last of the output row are about to be written: a wide
  // character that would lose one half loses both.
  void SplitNoWide(int first, int last);
  // The output position moves past the cell just filled at the last column.
  void AfterLastColumn();
  void LeaveRow();
  void ScrollUp();
  void Notify();

  int columns_;
  int shownColumns_;
  CellSet set_;
  std::vector<Cell> cells_;
  int top_ = 0;  // the stored row that shows as row 1
  int row_ = 1;
  int column_ = 1;  // columns_ + 1 only after the last cell of row 25 was filled
  uint8_t attribute_ = 0x07;
  bool cursorVisible_ = false;
  int batches_ = 0;
  bool changedInBatch_ = false;
  ScreenSink* sink_;
};

}  // namespace qv
