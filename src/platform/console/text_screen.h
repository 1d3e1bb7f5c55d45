#pragma once
// The 80 x 25 colour text screen: CP437 cells with attribute bytes, one output
// position, the current colours and the cursor's visibility. Every screen of
// the program is drawn here; a ScreenSink shows it to the user.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/console/screen_sink.h"

namespace qv {

struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

class TextScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  static constexpr size_t kImageBytes = kRows * kColumns * 2;

  explicit TextScreen(ScreenSink* sink = nullptr);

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

  void SetSink(ScreenSink* sink) { sink_ = sink; }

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
  int CursorColumn() const { return column_ > kColumns ? kColumns : column_; }
  bool CursorVisible() const { return cursorVisible_; }

  std::vector<uint8_t> SaveCells() const;
  void RestoreCells(const std::vector<uint8_t>& image);

  const Cell& At(int row, int column) const { return cells_[Index(row, column)]; }
  // The kColumns cells of a row, left to right.
  const Cell* Row(int row) const { return &cells_[Index(row, 1)]; }
  // All rows, top to bottom.
  std::array<Cell, kRows * kColumns> Cells() const;
  // The characters of a row as UTF-8, trailing blanks kept.
  std::string RowText(int row) const;

  static uint8_t Attribute(int foreground, int background);

 private:
  // The rows are a ring: a scroll moves where the top row is stored, not
  // the cells.
  size_t Index(int row, int column) const {
    int stored = top_ + row - 1;
    if (stored >= kRows) stored -= kRows;
    return static_cast<size_t>(stored * kColumns + (column - 1));
  }
  // `codeAt(i)` gives the i-th of `count` codes.
  template <typename CodeAt>
  void Write(CodeAt codeAt, size_t count);
  template <typename CodeAt>
  void PutCodes(CodeAt codeAt, size_t count);
  void PutCode(uint8_t code);
  void LeaveRow();
  void ScrollUp();
  void Notify();

  std::array<Cell, kRows * kColumns> cells_{};
  int top_ = 0;  // the stored row that shows as row 1
  int row_ = 1;
  int column_ = 1;  // kColumns + 1 only after the last cell of row 25 was filled
  uint8_t attribute_ = 0x07;
  bool cursorVisible_ = false;
  int batches_ = 0;
  bool changedInBatch_ = false;
  ScreenSink* sink_;
};

}  // namespace qv
