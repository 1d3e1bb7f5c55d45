#pragma once
// The keyboard of a terminal: raw mode without echo, keys read without
// waiting, waits that sleep in the kernel.

#include <functional>
#include <memory>
#include <string>

#include "platform/console/keyboard.h"
#include "platform/terminal/stream_keyboard.h"
#include "platform/terminal/terminal_guard.h"

namespace qv {

class TerminalKeyboard : public Keyboard {
 public:
  // Puts the terminal on `fd` into raw mode; the guard puts it back.
  TerminalKeyboard(int fd, std::shared_ptr<TerminalGuard> guard);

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
  bool ended_ = false;
};

}  // namespace qv
