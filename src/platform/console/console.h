#pragma once
// The text console as the program sees it: the screen model, the keyboard,
// the clock and the bell, with the sink that shows the screen to the user.

#include <string>
#include <string_view>
#include <vector>

#include "platform/console/clock.h"
#include "platform/console/keyboard.h"
#include "platform/console/screen_sink.h"
#include "platform/console/text_screen.h"

namespace qv {

class Console {
 public:
  // `columns` and `set`: the screen of the plain layout (the window is
  // always 80 columns wide).
  Console(ScreenSink& sink, Keyboard& keyboard, Clock& clock, int columns = TextScreen::kColumns,
          CellSet set = CellSet::Cp437);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  TextScreen& Screen() { return screen_; }
  const TextScreen& Screen() const { return screen_; }

  void SetCursor(int row, int column) { screen_.SetCursor(row, column); }
  void SetColor(int foreground, int background) { screen_.SetColor(foreground, background); }
  void WriteText(std::string_view utf8) { screen_.WriteText(utf8); }
  void NewLine() { screen_.NewLine(); }
  void TabTo(int column) { screen_.TabTo(column); }
  void ClearScreen() { screen_.ClearScreen(); }
  void ShowCursor(bool visible) { screen_.ShowCursor(visible); }
  int CursorRow() const { return screen_.CursorRow(); }
  int CursorColumn() const { return screen_.CursorColumn(); }
  std::vector<uint8_t> SaveCells() const { return screen_.SaveCells(); }
  void RestoreCells(const std::vector<uint8_t>& image) { screen_.RestoreCells(image); }

  // Returns at once: a key, or an empty text.
  std::string ReadKey() { return keyboard_.ReadKey(); }
  // Shows the screen, then sleeps until a key arrives (Escape at the end of
  // input, see Keyboard).
  std::string WaitKey();
  bool InputEnded() const { return keyboard_.InputEnded(); }
  bool InputFromStream() const { return keyboard_.FromStream(); }

  void Delay(double seconds) { clock_.Delay(seconds); }
  // Monotonic time in nanoseconds.
  int64_t NowNanos() { return clock_.NowNanos(); }
  void Beep() { sink_.Bell(); }
  // Tells the sink of a message line just written (see ScreenSink).
  void MessageWritten(std::string_view line) { sink_.MessageLine(line); }
  // The row shows a file's line (see ScreenSink::FileLine).
  void MarkFileLine(int row, std::string_view paths, int resultColumn) {
    sink_.FileLine(screen_, row, paths, resultColumn);
  }

  // The screen takes the window's 80 columns from here; what restores the
  // screen saved before gives it back its own width.
  void EnterWindow() {
    sink_.EnterWindow(screen_);
    screen_.SetColumns(TextScreen::kColumns);
  }
  void LeaveWindow() { sink_.LeaveWindow(screen_); }
  void Finish() { sink_.Finish(screen_); }

 private:
  ScreenSink& sink_;
  Keyboard& keyboard_;
  Clock& clock_;
  TextScreen screen_;
};

}  // namespace qv
