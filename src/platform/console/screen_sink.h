#pragma once
// What shows the screen model to a person: a terminal renderer, a plain
// transcript, or nothing (tests look at the model itself).

#include <string_view>

namespace qv {

class TextScreen;

class ScreenSink {
 public:
  virtual ~ScreenSink() = default;
  // Some cells, the position, the colours or the cursor changed.
  virtual void Changed(const TextScreen&) {}
  // A line end is about to leave `row` (1-25); the row still holds its text.
  virtual void LineLeaving(const TextScreen&, int /*row*/) {}
  // The model has just scrolled up by one row.
  virtual void Scrolled(const TextScreen&) {}
  // The program is about to wait for a key: show everything now.
  virtual void BeforeKeyWait(const TextScreen&) {}
  // The full-screen window is drawn from now on / no longer.
  virtual void EnterWindow(const TextScreen&) {}
  virtual void LeaveWindow(const TextScreen&) {}
  virtual void Bell() {}
  // A message line was written: the program's file name, " : " and the text.
  virtual void MessageLine(std::string_view /*line*/) {}
  // `row` shows a file's line: `paths` names its source and target in full,
  // and what stands from `resultColumn` on is its result. A log writes the
  // line so, not as the row shows it.
  virtual void FileLine(const TextScreen&, int /*row*/, std::string_view /*paths*/,
                        int /*resultColumn*/) {}
  // The run is over: show the last state and give the terminal back.
  virtual void Finish(const TextScreen&) {}
};

}  // namespace qv
