#include "platform/console/text_screen.h"

#include <algorithm>

#include "platform/text/cp437.h"

namespace qv {

namespace {

Cell Blank(uint8_t attribute) {
  return Cell{' ', attribute};
}

int FittingColumns(int columns) {
  return std::clamp(columns, TextScreen::kColumns, TextScreen::kMostColumns);
}

}  // namespace

void AppendCellText(std::string& text, const Cell& cell, std::string_view glyph) {
  if (cell.width == 0) return;  // the wide character before covers it
  if (cell.code != 0) {
    text += EncodeUtf8(cell.code);
  } else {
    text += glyph;
  }
  if (cell.mark != 0) text += EncodeUtf8(cell.mark);
}

TextScreen::TextScreen(ScreenSink* sink, int columns, CellSet set)
    : columns_(FittingColumns(columns)),
      shownColumns_(std::clamp(columns, kFewestColumns, kMostColumns)),
      set_(set),
      cells_(static_cast<size_t>(kRows * columns_)),
      sink_(sink) {}

uint8_t TextScreen::Attribute(int foreground, int background) {
  int attribute = (background & 7) * 16 + (foreground & 15);
  if (foreground & 16) attribute += 128;
  return static_cast<uint8_t>(attribute);
}

void TextScreen::SetColumns(int columns) {
  columns = FittingColumns(columns);
  if (columns == columns_) return;
  std::vector<Cell> cells(static_cast<size_t>(kRows * columns));
  const int kept = std::min(columns, columns_);
  for (int row = 1; row <= kRows; ++row) {
    Cell* to = &cells[static_cast<size_t>((row - 1) * columns)];
    std::copy(Row(row), Row(row) + kept, to);
    if (to[kept - 1].width == 2) to[kept - 1] = Blank(to[kept - 1].attribute);
  }
  cells_ = std::move(cells);
  columns_ = columns;
  top_ = 0;
  column_ = std::min(column_, columns_);
  Notify();
}

void TextScreen::SetCursor(int row, int column) {
  row_ = std::clamp(row, 1, kRows);
  column_ = std::clamp(column, 1, columns_);
  Notify();
}

void TextScreen::SetColor(int foreground, int background) {
  attribute_ = Attribute(foreground, background);
}

void TextScreen::WriteText(std::string_view utf8) {
  // ASCII, most of what is written, is its own code page 437 code: written
  // as it is, without a converted copy.
  if (std::all_of(utf8.begin(), utf8.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    Write([utf8](size_t i) { return static_cast<uint8_t>(utf8[i]); }, utf8.size());
    return;
  }
  if (set_ == CellSet::Cp437) {
    WriteCodes(Utf8ToCp437(utf8));
    return;
  }
  WriteUnicode(utf8);
}

// Each character in its cells: code page 437 where it has the character,
// else the character itself; a mark on the cell before.
void TextScreen::WriteUnicode(std::string_view utf8) {
  std::vector<Cell> units;
  units.reserve(utf8.size());
  size_t cells = 0;
  for (size_t pos = 0; pos < utf8.size();) {
    const Utf8Char c = DecodeUtf8(utf8, pos);
    pos += c.length;
    Cell cell{'?', attribute_};
    const int code = c.valid ? Cp437Code(c.code) : -1;
    if (code >= 0) {
      cell.character = static_cast<uint8_t>(code);
    } else if (c.valid) {
      const int width = CharColumns(c.code);
      if (width == 0) {
        if (units.empty()) {
          AddMark(c.code);
        } else if (units.back().mark == 0) {
          units.back().mark = c.code;  // a further mark on one character is left out
        }
        continue;
      }
      cell.code = c.code;
      cell.width = static_cast<uint8_t>(width);
    }
    units.push_back(cell);
    cells += cell.width;
  }
  if (units.empty()) {
    Notify();
    return;
  }
  const size_t room = static_cast<size_t>(columns_ - column_ + 1);
  if (column_ > 1 && cells > room && cells <= static_cast<size_t>(columns_)) LeaveRow();
  for (const Cell& unit : units) {
    if (unit.width == 2) {
      PutWide(unit);
    } else {
      PutCell(unit);
    }
  }
  Notify();
}

// A mark that opens a text goes on the character before the output position.
void TextScreen::AddMark(char32_t mark) {
  int column = std::min(column_, columns_ + 1) - 1;
  if (column < 1) return;
  if (CellAt(row_, column).width == 0 && column > 1) --column;
  Cell& cell = CellAt(row_, column);
  if (cell.mark == 0) cell.mark = mark;
}

void TextScreen::SplitNoWide(int first, int last) {
  Cell& start = CellAt(row_, first);
  if (start.width == 0 && first > 1) {
    Cell& lead = CellAt(row_, first - 1);
    lead = Blank(lead.attribute);
  }
  Cell& end = CellAt(row_, last);
  if (end.width == 2 && last < columns_) {
    Cell& half = CellAt(row_, last + 1);
    half = Blank(half.attribute);
  }
}

void TextScreen::PutCell(const Cell& cell) {
  if (column_ > columns_) {  // the last cell of row 25 was filled: scroll now
    LeaveRow();
  }
  SplitNoWide(column_, column_);
  CellAt(row_, column_) = cell;
  AfterLastColumn();
}

// Where only the last column is left, it stays blank and the character goes
// on in the next row, as a terminal does.
void TextScreen::PutWide(const Cell& lead) {
  if (column_ > columns_) LeaveRow();
  if (column_ == columns_) PutCell(Blank(attribute_));
  if (column_ > columns_) LeaveRow();
  SplitNoWide(column_, column_ + 1);
  CellAt(row_, column_) = lead;
  CellAt(row_, column_ + 1) = Cell{' ', lead.attribute, 0};
  ++column_;
  AfterLastColumn();
}

void TextScreen::AfterLastColumn() {
  if (column_ < columns_) {
    ++column_;
  } else if (row_ < kRows) {
    LeaveRow();
  } else {
    column_ = columns_ + 1;
  }
}

void TextScreen::WriteCodes(const std::vector<uint8_t>& codes) {
  Write([&codes](size_t i) { return codes[i]; }, codes.size());
}

void TextScreen::WriteRepeated(uint8_t code, int count) {
  if (count > 0) Write([code](size_t) { return code; }, static_cast<size_t>(count));
}

template <typename CodeAt>
void TextScreen::Write(CodeAt codeAt, size_t count) {
  if (count == 0) return;
  // A text that does not fit in the rest of the row but fits in a whole row
  // starts on the next one.
  const size_t room = static_cast<size_t>(columns_ - column_ + 1);
  if (column_ > 1 && count > room && count <= static_cast<size_t>(columns_)) {
    LeaveRow();
  }
  PutCodes(codeAt, count);
  Notify();
}

// The codes before the last column of a row go in as one run; the last
// column moves the output position as PutCell says.
template <typename CodeAt>
void TextScreen::PutCodes(CodeAt codeAt, size_t count) {
  size_t next = 0;
  while (next < count) {
    if (column_ > columns_) LeaveRow();
    const size_t run = std::min(count - next, static_cast<size_t>(columns_ - column_));
    if (run > 0) SplitNoWide(column_, column_ + static_cast<int>(run) - 1);
    Cell* cell = &cells_[Index(row_, column_)];
    for (size_t i = 0; i < run; ++i) cell[i] = Cell{codeAt(next + i), attribute_};
    column_ += static_cast<int>(run);
    next += run;
    if (next < count) PutCell(Cell{codeAt(next++), attribute_});
  }
}

// The output position goes to column 1 of the next row, scrolling at the bottom.
void TextScreen::LeaveRow() {
  if (sink_) sink_->LineLeaving(*this, row_);
  if (row_ < kRows) {
    ++row_;
  } else {
    ScrollUp();
  }
  column_ = 1;
}

void TextScreen::ScrollUp() {
  Cell* gone = &cells_[Index(1, 1)];
  top_ = top_ + 1 < kRows ? top_ + 1 : 0;
  std::fill(gone, gone + columns_, Blank(attribute_));  // now the bottom row
  if (sink_) sink_->Scrolled(*this);
}

// After the last cell of row 25 was filled, the pending wrap is this line end.
void TextScreen::NewLine() {
  LeaveRow();
  Notify();
}

void TextScreen::TabTo(int column) {
  column = std::clamp(column, 1, columns_);
  if (column_ > column) {
    LeaveRow();
  }
  if (column_ < column) {
    WriteRepeated(' ', column - column_);  // tells the sink itself
    return;
  }
  Notify();
}

void TextScreen::ClearScreen() {
  std::fill(cells_.begin(), cells_.end(), Blank(attribute_));
  top_ = 0;
  row_ = 1;
  column_ = 1;
  Notify();
}

void TextScreen::ShowCursor(bool visible) {
  cursorVisible_ = visible;
  Notify();
}

std::vector<Cell> TextScreen::Cells() const {
  std::vector<Cell> cells(cells_.size());
  const auto top = cells_.begin() + top_ * columns_;
  std::rotate_copy(cells_.begin(), top, cells_.end(), cells.begin());
  return cells;
}

std::vector<uint8_t> TextScreen::SaveCells() const {
  std::vector<uint8_t> image;
  image.reserve(cells_.size() * 2);
  for (const Cell& cell : Cells()) {
    image.push_back(cell.character);
    image.push_back(cell.attribute);
  }
  return image;
}

void TextScreen::RestoreCells(const std::vector<uint8_t>& image) {
  const size_t cells = std::min(image.size() / 2, cells_.size());
  std::rotate(cells_.begin(), cells_.begin() + top_ * columns_, cells_.end());
  top_ = 0;
  for (size_t i = 0; i < cells; ++i) cells_[i] = Cell{image[2 * i], image[2 * i + 1]};
  Notify();
}

TextScreen::Image TextScreen::Save() const {
  return Image{columns_, Cells()};
}

void TextScreen::Restore(const Image& image) {
  const int columns = FittingColumns(image.columns);
  cells_.assign(static_cast<size_t>(kRows * columns), Cell{});
  std::copy_n(image.cells.begin(), std::min(image.cells.size(), cells_.size()), cells_.begin());
  columns_ = columns;
  top_ = 0;
  column_ = std::min(column_, columns_);
  Notify();
}

std::string TextScreen::RowText(int row) const {
  std::string text;
  text.reserve(static_cast<size_t>(columns_));
  for (int column = 1; column <= columns_; ++column) {
    const Cell& cell = At(row, column);
    AppendCellText(text, cell, Cp437Glyph(cell.character));
  }
  return text;
}

void TextScreen::Notify() {
  if (batches_ > 0) {
    changedInBatch_ = true;
    return;
  }
  if (sink_) sink_->Changed(*this);
}

TextScreen::Batch::~Batch() {
  if (--screen_.batches_ > 0 || !screen_.changedInBatch_) return;
  screen_.changedInBatch_ = false;
  screen_.Notify();
}

}  // namespace qv
