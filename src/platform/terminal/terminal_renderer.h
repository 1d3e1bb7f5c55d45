#pragma once
// Turns the screen model into the bytes a terminal needs to show it. The
// renderer keeps no state of its own: it compares the cells last sent with the
// cells now and returns what to send, so the caller decides when to draw and
// tests compare strings.

#include <array>
#include <string>
#include <vector>

#include "platform/console/text_screen.h"
#include "platform/terminal/glyph_table.h"

namespace qv {

// The model's 25 rows, top to bottom, each as wide as the model.
using CellGrid = std::vector<Cell>;
using RowFlags = std::array<bool, TextScreen::kRows>;

// The number of columns of a grid's rows.
inline int GridColumns(const CellGrid& grid) {
  return static_cast<int>(grid.size() / TextScreen::kRows);
}

// The model's 25 rows of cells, a flag for each, kept as a ring: a scroll
// moves no cells.
struct RowRing {
  explicit RowRing(int width = TextScreen::kColumns)
      : columns(width), cells(static_cast<size_t>(TextScreen::kRows * width)) {}

  int columns;
  std::vector<Cell> cells;
  RowFlags flags{};
  int top = 0;  // where model row 1 is kept

  Cell* Row(int row) { return cells.data() + Place(row) * columns; }
  const Cell* Row(int row) const { return cells.data() + Place(row) * columns; }
  bool Flag(int row) const { return flags[Place(row)]; }
  void SetFlag(int row, bool value) { flags[Place(row)] = value; }
  // Row 1 goes; the new row 25 is blank in the normal colours, with `flag`.
  void ScrollUp(bool flag);
  void Fill(const Cell& cell, bool flag);
  // Rows `width` cells wide, blank, none of them flagged.
  void Resize(int width);

 private:
  size_t Place(int row) const { return static_cast<size_t>((top + row - 1) % TextScreen::kRows); }
};

// What the terminal shows of the model after the bytes sent so far.
struct TerminalState {
  // Each model row's cells as the terminal shows them; a row whose flag is
  // off is not known to be on the terminal and is drawn in full.
  RowRing rows;
  // Terminal position of the cursor, 1-based; 0 when not known.
  int row = 0;
  int column = 0;
  // -1 when not known.
  int cursorVisible = -1;

  // Every row blank in the normal colours, as after clearing the terminal.
  static TerminalState Blank(int columns = TextScreen::kColumns);
  void Forget();  // nothing known: the next frame draws everything
};

struct CursorState {
  int row = 1;  // model position, 1-based
  int column = 1;
  bool visible = false;
};

struct RenderOptions {
  bool color = true;
  int width = TextScreen::kColumns;  // terminal size
  int height = TextScreen::kRows;
  // Terminal row that shows model row 1; rows above 1 or below `height` are off
  // the terminal and are not drawn.
  int firstRow = 1;
  // Rows the program may draw on; the others show someone else's text.
  RowFlags mayDraw = AllRows();
  // How characters are sent; null: their Unicode glyphs in UTF-8.
  const GlyphTable* glyphs = nullptr;

  static RowFlags AllRows() {
    RowFlags rows;
    rows.fill(true);
    return rows;
  }
};

// How one attribute byte looks on the terminal: SGR colour codes (0 for
// none) and modes.
struct TerminalStyle {
  int foreground = 0;
  int background = 0;
  bool blink = false;
  bool bold = false;
  bool reverse = false;
  bool operator==(const TerminalStyle&) const = default;
};

// Builds the bytes of one frame step by step, `state` following every step:
// rows drawn where they differ, line feeds on the terminal's bottom row, and
// at the end the cursor. The terminal's rendition is back at its defaults
// after PlaceCursor, so a frame starts from the defaults and an interrupted
// run never leaves colours behind.
class FrameWriter {
 public:
  FrameWriter(TerminalState& state, const RenderOptions& options)
      : state_(state), options_(options) {}

  // The layout may change between steps (rows moved down the terminal, the
  // user's rows given up); the next step draws with these.
  void SetOptions(const RenderOptions& options) { options_ = options; }
  void SetFirstRow(int firstRow) { options_.firstRow = firstRow; }

  // Every model row that options.mayDraw allows, where it differs.
  void DrawRows(const CellGrid& now);
  // Model row `row` (1-25) as `cells` (as many as the rows are wide), where
  // it differs.
  void DrawRow(int row, const Cell* cells);
  // A line feed on the terminal's bottom row: its top line goes into the
  // scrollback, and every model row moves up with it; the new bottom row is
  // blank in the normal colours.
  void ScrollUp();
  // The model's rows move one terminal row down without anything sent: each
  // now stands where the terminal already shows the row below it, and the
  // bottom row is the blank one below.
  void MoveRowsDown();
  void PlaceCursor(const CursorState& cursor);

  std::string Take() { return std::move(out_); }

 private:
  void BeginDrawing();
  bool CanFillGap(const Cell* cells, int from, int to) const;
  // `shown`: the state's cells of the row drawn on.
  void PutCell(Cell* shown, int column, const Cell& cell);
  // What the terminal is sent for the cell at `column`: nothing for a right
  // half, which the character before it covers.
  void AppendGlyph(const Cell& cell, int column);
  int PutRun(Cell* shown, const Cell* cells, int column, int columns, bool known);
  void SetStyle(const TerminalStyle& style);
  void ResetStyle();
  void MoveTo(int row, int column);
  void MoveInRow(int column);

  TerminalState& state_;
  RenderOptions options_;
  std::string out_;
  bool drew_ = false;
  bool styled_ = false;  // an SGR was sent in this frame; style_ is what it set
  TerminalStyle style_;
  uint8_t styleAttribute_ = 0;  // the attribute style_ was made for
};

// The bytes that bring the terminal from `state` to `now`, and `state` updated
// to match. Empty when nothing changed.
std::string RenderFrame(TerminalState& state, const CellGrid& now, const CursorState& cursor,
                        const RenderOptions& options);

// The select-graphic-rendition parameters of a DOS attribute byte, without the
// leading reset ("34;47", "1;7" without colour). For tests and for the renderer.
std::string AttributeParameters(uint8_t attribute, bool color);

}  // namespace qv
