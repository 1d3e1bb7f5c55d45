#pragma once
// Turns the screen model into the bytes a terminal needs to show it. The
// renderer keeps no state of its own: it compares the cells last sent with the
// cells now and returns what to send, so the caller decides when to draw and
// tests compare strings.

#include <array>
#include <string>

#include "platform/console/text_screen.h"
#include "platform/terminal/glyph_table.h"

namespace qv {

using CellGrid = std::array<Cell, TextScreen::kRows * TextScreen::kColumns>;
using RowFlags = std::array<bool, TextScreen::kRows>;

// What the terminal shows of the model after the bytes sent so far.
struct TerminalState {
  CellGrid cells{};
  // A row whose cells are not known to be on the terminal is drawn in full.
  RowFlags known{};
  // Terminal position of the cursor, 1-based; 0 when not known.
  int row = 0;
  int column = 0;
  // -1 when not known.
  int cursorVisible = -1;

  // Every row blank in the normal colours, as after clearing the terminal.
  static TerminalState Blank();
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

// The bytes that bring the terminal from `state` to `now`, and `state` updated
// to match. Empty when nothing changed.
std::string RenderFrame(TerminalState& state, const CellGrid& now, const CursorState& cursor,
                        const RenderOptions& options);

// The select-graphic-rendition parameters of a DOS attribute byte, without the
// leading reset ("34;47", "1;7" without colour). For tests and for the renderer.
std::string AttributeParameters(uint8_t attribute, bool color);

}  // namespace qv
