#include "platform/terminal/terminal_renderer.h"

#include <algorithm>
#include <cstring>

#include "platform/text/cp437.h"

namespace qv {
namespace {

constexpr int kRows = TextScreen::kRows;

// Rewriting a few unchanged cells is shorter than a cursor move over them.
constexpr int kMaxGapFill = 4;

// The text-mode colour order is blue-green-red; ANSI's is red-green-blue.
constexpr int kAnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

using Style = TerminalStyle;

// Without colour, bright foregrounds become bold and light backgrounds
// reverse video, so highlighted text and the light bars stay distinct from
// ordinary text.
Style StyleOf(uint8_t attribute, bool color) {
  const int foreground = attribute & 15;
  const int background = (attribute >> 4) & 7;
  Style style;
  style.blink = (attribute & 128) != 0;
  if (color) {
    style.foreground = (foreground < 8 ? 30 : 90) + kAnsiColor[foreground & 7];
    style.background = 40 + kAnsiColor[background];
  } else {
    style.bold = foreground >= 8;
    style.reverse = background == 7;
  }
  return style;
}

bool IsBlank(const Cell& cell) {
  const uint8_t code = cell.character;
  return (code == ' ' || code == 0 || code == 255) && cell.IsPlain();
}

// Two cells look alike on the terminal: the same, or both blank on the same
// background (a blank shows no foreground).
bool LookAlike(const Cell& a, const Cell& b, bool color) {
  if (a == b) return true;
  if (!IsBlank(a) || !IsBlank(b)) return false;
  const Style first = StyleOf(a.attribute, color);
  const Style second = StyleOf(b.attribute, color);
  return first.background == second.background && first.reverse == second.reverse;
}

static_assert(sizeof(Cell) == 12, "a row of cells compares as bytes");

bool SameCells(const Cell* a, const Cell* b, int columns) {
  return std::memcmp(a, b, sizeof(Cell) * static_cast<size_t>(columns)) == 0;
}

void AppendUtf8(std::string& out, char32_t code) {
  out += EncodeUtf8(code);
}

void AddParameter(std::string& parameters, int value) {
  if (!parameters.empty()) parameters += ';';
  parameters += std::to_string(value);
}

// Parameters that switch `to`'s features on, from the terminal's defaults.
std::string FullParameters(const Style& to) {
  std::string parameters;
  if (to.bold) AddParameter(parameters, 1);
  if (to.blink) AddParameter(parameters, 5);
  if (to.reverse) AddParameter(parameters, 7);
  if (to.foreground) AddParameter(parameters, to.foreground);
  if (to.background) AddParameter(parameters, to.background);
  return parameters;
}

// Parameters that change only what differs between the two styles.
std::string ChangedParameters(const Style& from, const Style& to) {
  std::string parameters;
  if (from.bold != to.bold) AddParameter(parameters, to.bold ? 1 : 22);
  if (from.blink != to.blink) AddParameter(parameters, to.blink ? 5 : 25);
  if (from.reverse != to.reverse) AddParameter(parameters, to.reverse ? 7 : 27);
  if (from.foreground != to.foreground) AddParameter(parameters, to.foreground);
  if (from.background != to.background) AddParameter(parameters, to.background);
  return parameters;
}

void AddNumber(std::string& out, int value) {
  out += std::to_string(value);
}

}  // namespace

void RowRing::ScrollUp(bool flag) {
  top = (top + 1) % kRows;
  Cell* last = Row(kRows);
  std::fill(last, last + columns, Cell{});
  SetFlag(kRows, flag);
}

void RowRing::Fill(const Cell& cell, bool flag) {
  std::fill(cells.begin(), cells.end(), cell);
  flags.fill(flag);
}

void RowRing::Resize(int width) {
  columns = width;
  cells.assign(static_cast<size_t>(kRows * width), Cell{});
  flags.fill(false);
  top = 0;
}

TerminalState TerminalState::Blank(int columns) {
  TerminalState state;
  state.rows.Resize(columns);
  state.rows.Fill(Cell{}, true);
  return state;
}

void TerminalState::Forget() {
  rows.flags.fill(false);
  row = 0;
  column = 0;
  cursorVisible = -1;
}

void FrameWriter::DrawRows(const CellGrid& now) {
  const int columns = GridColumns(now);
  // The model changed its width (the window's 80 columns, or back): what
  // the terminal shows of it is no longer known.
  if (state_.rows.columns != columns) state_.rows.Resize(columns);
  for (int row = 1; row <= kRows; ++row) {
    if (options_.mayDraw[row - 1]) {
      DrawRow(row, now.data() + static_cast<size_t>((row - 1) * columns));
    }
  }
}

void FrameWriter::DrawRow(int row, const Cell* cells) {
  const int terminalRow = options_.firstRow + row - 1;
  if (terminalRow < 1 || terminalRow > options_.height) return;
  Cell* shown = state_.rows.Row(row);
  const bool known = state_.rows.Flag(row);
  if (known && SameCells(cells, shown, state_.rows.columns)) return;
  const int columns = std::min(state_.rows.columns, options_.width);
  for (int column = 1; column <= columns; ++column) {
    if (known && LookAlike(shown[column - 1], cells[column - 1], options_.color)) {
      // The same look either way: kept as the model has it, so the row
      // compares equal next time and is skipped whole.
      shown[column - 1] = cells[column - 1];
      continue;
    }
    // A right half is drawn with its character.
    if (cells[column - 1].width == 0 && column > 1) --column;
    const Cell& cell = cells[column - 1];
    BeginDrawing();
    if (state_.row == terminalRow && state_.column > 0 && column > state_.column &&
        CanFillGap(cells, state_.column, column)) {
      for (int gap = state_.column; gap < column; ++gap) PutCell(shown, gap, cells[gap - 1]);
    } else {
      MoveTo(terminalRow, column);
    }
    PutCell(shown, column, cell);
    column = PutRun(shown, cells, column + 1, columns, known) - 1;
  }
  state_.rows.SetFlag(row, true);
}

// The cells from `column` on that follow the one just put in its style and
// differ from what is shown: what PutCell would send for each, in one go.
// Returns the first column not put.
int FrameWriter::PutRun(Cell* shown, const Cell* cells, int column, int columns, bool known) {
  const int first = column;
  while (column <= columns && cells[column - 1].attribute == styleAttribute_ &&
         !(known && LookAlike(shown[column - 1], cells[column - 1], options_.color))) {
    AppendGlyph(cells[column - 1], column);
    shown[column - 1] = cells[column - 1];
    if (cells[column - 1].width == 2 && column < state_.rows.columns) shown[column] = cells[column];
    column += cells[column - 1].width == 2 ? 2 : 1;
  }
  if (column > first) {
    const int last = std::min(column - 1, columns);
    state_.column = last < options_.width ? last + 1 : 0;
  }
  return std::min(column, columns + 1);
}

void FrameWriter::AppendGlyph(const Cell& cell, int column) {
  if (cell.width == 0) return;  // drawn with the character before it
  if (cell.width == 2 && column >= options_.width) {
    out_ += ' ';  // the terminal has no room for both halves
    return;
  }
  if (cell.code != 0) {
    AppendUtf8(out_, cell.code);
  } else {
    const GlyphTable* glyphs = options_.glyphs;
    const std::string_view glyph =
        glyphs ? glyphs->Glyph(cell.character) : Cp437Glyph(cell.character);
    if (glyph.size() == 1) {
      out_ += glyph[0];
    } else {
      out_ += glyph;
    }
  }
  if (cell.mark != 0) AppendUtf8(out_, cell.mark);
}

// A line feed takes the current background along on many terminals: the
// rendition goes back to the defaults first, so the new row is plain.
void FrameWriter::ScrollUp() {
  ResetStyle();
  MoveTo(options_.height, 1);
  out_ += '\n';
  state_.rows.ScrollUp(true);
  state_.row = options_.height;
  state_.column = 1;
}

void FrameWriter::MoveRowsDown() {
  state_.rows.ScrollUp(true);
}

void FrameWriter::PlaceCursor(const CursorState& cursor) {
  const int terminalRow = options_.firstRow + cursor.row - 1;
  const bool onScreen = terminalRow >= 1 && terminalRow <= options_.height && cursor.column >= 1 &&
                        cursor.column <= options_.width;
  ResetStyle();
  // Even a hidden cursor is parked at the output position: that is where
  // the shell goes on if the run is cut short.
  if (onScreen) MoveTo(terminalRow, cursor.column);
  if (drew_) out_ += "\x1b[?7h";
  const int visible = cursor.visible && onScreen ? 1 : 0;
  if (state_.cursorVisible != visible) {
    out_ += visible ? "\x1b[?25h" : "\x1b[?25l";
    state_.cursorVisible = visible;
  }
}

// Autowrap is off while drawing, so a cell in the terminal's last column
// never pushes the rest of a row onto the next line.
void FrameWriter::BeginDrawing() {
  if (drew_) return;
  drew_ = true;
  if (state_.cursorVisible != 0) {
    out_ += "\x1b[?25l";  // no cursor flying over the screen while drawing
    state_.cursorVisible = 0;
  }
  out_ += "\x1b[?7l";
}

// Rewriting a few unchanged cells is shorter than a cursor move over them.
bool FrameWriter::CanFillGap(const Cell* cells, int from, int to) const {
  if (to - from > kMaxGapFill) return false;
  for (int column = from; column < to; ++column) {
    if (!styled_ || !cells[column - 1].IsPlain() ||
        StyleOf(cells[column - 1].attribute, options_.color) != style_) {
      return false;
    }
  }
  return true;
}

void FrameWriter::PutCell(Cell* shown, int column, const Cell& cell) {
  if (!styled_ || cell.attribute != styleAttribute_) {
    SetStyle(StyleOf(cell.attribute, options_.color));
    styleAttribute_ = cell.attribute;
  }
  AppendGlyph(cell, column);
  shown[column - 1] = cell;
  int last = column;
  if (cell.width == 2 && column < state_.rows.columns) {
    shown[column] = (&cell)[1];
    last = std::min(column + 1, options_.width);
  }
  // In the last column the cursor stays put; its place is then not trusted.
  state_.column = last < options_.width ? last + 1 : 0;
}

void FrameWriter::SetStyle(const Style& style) {
  if (styled_ && style == style_) return;
  std::string parameters;
  if (styled_) {
    parameters = ChangedParameters(style_, style);
  } else {
    parameters = "0";  // the frame starts from the terminal's defaults
    const std::string full = FullParameters(style);
    if (!full.empty()) parameters += ";" + full;
  }
  out_ += "\x1b[" + parameters + "m";
  style_ = style;
  styled_ = true;
}

void FrameWriter::ResetStyle() {
  if (!styled_) return;
  out_ += "\x1b[0m";
  styled_ = false;
}

void FrameWriter::MoveTo(int row, int column) {
  if (state_.row == row && state_.column == column) return;
  if (state_.row == row && state_.column > 0) {
    MoveInRow(column);
  } else {
    out_ += "\x1b[";
    AddNumber(out_, row);
    if (column > 1) {
      out_ += ';';
      AddNumber(out_, column);
    }
    out_ += 'H';
  }
  state_.row = row;
  state_.column = column;
}

void FrameWriter::MoveInRow(int column) {
  if (column == 1) {
    out_ += '\r';
    return;
  }
  const int distance = column - state_.column;
  out_ += "\x1b[";
  if (distance != 1 && distance != -1) AddNumber(out_, distance > 0 ? distance : -distance);
  out_ += distance > 0 ? 'C' : 'D';
}

std::string RenderFrame(TerminalState& state, const CellGrid& now, const CursorState& cursor,
                        const RenderOptions& options) {
  FrameWriter frame(state, options);
  frame.DrawRows(now);
  frame.PlaceCursor(cursor);
  return frame.Take();
}

std::string AttributeParameters(uint8_t attribute, bool color) {
  return FullParameters(StyleOf(attribute, color));
}

}  // namespace qv
