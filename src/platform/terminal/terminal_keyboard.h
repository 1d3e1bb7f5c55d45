#pragma once
// The keyboard of a terminal: raw mode without echo, keys read without
// waiting, waits that sleep in the kernel.
//
// The copy asks for a key after every file and every step of its data,
// thousands of times a second with small files. An answer of "nothing
// waiting" therefore stands for a millisecond of the clock before the
// terminal is asked again: a key typed is seen at most that much later,
// which no one can tell from typing it a millisecond later, and most of
// these questions cost no system call.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/console/clock.h"
#include "platform/console/keyboard.h"
#include "platform/terminal/stream_keyboard.h"
#include "platform/terminal/terminal_guard.h"

namespace qv {

class TerminalKeyboard : public Keyboard {
 public:
  // How long an answer of "nothing waiting" stands.
  static constexpr int64_t kQuietNanos = 1'000'000;

  // Puts the terminal on `fd` into raw mode; the guard puts it back. The
  // clock times how long "nothing waiting" stands.
  TerminalKeyboard(int fd, std::shared_ptr<TerminalGuard> guard, Clock& clock);

  std::string ReadKey() override;
  std::string WaitKey() override;
  bool InputEnded() const override { return ended_; }

  // Called when a wait for a key is woken by a signal (a resized terminal
  // wants its redraw while the program waits).
  void SetWakeHandler(std::function<void()> handler) { onWake_ = std::move(handler); }

 private:
  std::shared_ptr<TerminalGuard> guard_;
  KeyReader reader_;
  std::function<void()> onWake_;
  Clock& clock_;
  // The terminal had no key at `quietSince_`.
  bool quiet_ = false;
  int64_t quietSince_ = 0;
  bool ended_ = false;
};

}  // namespace qv
