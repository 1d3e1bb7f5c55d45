#include "platform/terminal/terminal_keyboard.h"

namespace qv {

TerminalKeyboard::TerminalKeyboard(int fd, std::shared_ptr<TerminalGuard> guard)
    : guard_(std::move(guard)), reader_(fd) {
  if (guard_) guard_->EnterRawMode();
}

std::string TerminalKeyboard::ReadKey() {
  std::string key = reader_.Next(0);
  if (key.empty() && reader_.Ended()) ended_ = true;
  return key;
}

std::string TerminalKeyboard::WaitKey() {
  while (!ended_) {
    std::string key = reader_.Next(-1);
    if (!key.empty()) return key;
    if (reader_.Ended()) {
      ended_ = true;
    } else if (!reader_.LastWaitCompleted() && onWake_) {
      onWake_();
    }
  }
  return std::string(1, kEscape);
}

}  // namespace qv
