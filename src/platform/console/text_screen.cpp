#include "platform/console/text_screen.h"

#include <algorithm>

#include "platform/text/cp437.h"

namespace qv {

TextScreen::TextScreen(ScreenSink* sink) : sink_(sink) {}

uint8_t TextScreen::Attribute(int foreground, int background) {
  int attribute = (background & 7) * 16 + (foreground & 15);
  if (foreground & 16) attribute += 128;
  return static_cast<uint8_t>(attribute);
}

void TextScreen::SetCursor(int row, int column) {
  row_ = std::clamp(row, 1, kRows);
  column_ = std::clamp(column, 1, kColumns);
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
  WriteCodes(Utf8ToCp437(utf8));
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
  const size_t room = static_cast<size_t>(kColumns - column_ + 1);
  if (column_ > 1 && count > room && count <= static_cast<size_t>(kColumns)) {
    LeaveRow();
  }
  PutCodes(codeAt, count);
  Notify();
}

// The codes before the last column of a row go in as one run; the last
// column moves the output position as PutCode says.
template <typename CodeAt>
void TextScreen::PutCodes(CodeAt codeAt, size_t count) {
  size_t next = 0;
  while (next < count) {
    if (column_ > kColumns) LeaveRow();
    const size_t run = std::min(count - next, static_cast<size_t>(kColumns - column_));
    Cell* cell = &cells_[Index(row_, column_)];
    for (size_t i = 0; i < run; ++i) cell[i] = Cell{codeAt(next + i), attribute_};
    column_ += static_cast<int>(run);
    next += run;
    if (next < count) PutCode(codeAt(next++));
  }
}

void TextScreen::PutCode(uint8_t code) {
  if (column_ > kColumns) {  // the last cell of row 25 was filled: scroll now
    LeaveRow();
  }
  cells_[Index(row_, column_)] = Cell{code, attribute_};
  if (column_ < kColumns) {
    ++column_;
  } else if (row_ < kRows) {
    LeaveRow();
  } else {
    column_ = kColumns + 1;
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
  std::fill(gone, gone + kColumns, Cell{' ', attribute_});  // now the bottom row
  if (sink_) sink_->Scrolled(*this);
}

// After the last cell of row 25 was filled, the pending wrap is this line end.
void TextScreen::NewLine() {
  LeaveRow();
  Notify();
}

void TextScreen::TabTo(int column) {
  column = std::clamp(column, 1, kColumns);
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
  cells_.fill(Cell{' ', attribute_});
  top_ = 0;
  row_ = 1;
  column_ = 1;
  Notify();
}

void TextScreen::ShowCursor(bool visible) {
  cursorVisible_ = visible;
  Notify();
}

std::array<Cell, TextScreen::kRows * TextScreen::kColumns> TextScreen::Cells() const {
  std::array<Cell, kRows * kColumns> cells;
  const auto top = cells_.begin() + top_ * kColumns;
  std::rotate_copy(cells_.begin(), top, cells_.end(), cells.begin());
  return cells;
}

std::vector<uint8_t> TextScreen::SaveCells() const {
  std::vector<uint8_t> image;
  image.reserve(kImageBytes);
  for (const Cell& cell : Cells()) {
    image.push_back(cell.character);
    image.push_back(cell.attribute);
  }
  return image;
}

void TextScreen::RestoreCells(const std::vector<uint8_t>& image) {
  const size_t cells = std::min(image.size() / 2, cells_.size());
  std::rotate(cells_.begin(), cells_.begin() + top_ * kColumns, cells_.end());
  top_ = 0;
  for (size_t i = 0; i < cells; ++i) cells_[i] = Cell{image[2 * i], image[2 * i + 1]};
  Notify();
}

std::string TextScreen::RowText(int row) const {
  std::vector<uint8_t> codes;
  codes.reserve(kColumns);
  for (int column = 1; column <= kColumns; ++column) codes.push_back(At(row, column).character);
  return Cp437ToUtf8(codes);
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
