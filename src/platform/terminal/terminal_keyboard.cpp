#include "platform/terminal/terminal_keyboard.h"

namespace qv {

TerminalKeyboard::TerminalKeyboard(int fd, std::shared_ptr<TerminalGuard> guard, Clock& clock)
    : guard_(std::move(guard)), reader_(fd), clock_(clock) {
  if (guard_) guard_->EnterRawMode();
}

std::string TerminalKeyboard::ReadKey() {
  // Keys that came with an earlier read go out at once.
  if (quiet_ && !reader_.HasKey() && clock_.NowNanos() - quietSince_ < kQuietNanos) return {};
  std::string key = reader_.Next(0);
  quiet_ = key.empty();
  if (quiet_) {
    quietSince_ = clock_.NowNanos();
    if (reader_.Ended()) ended_ = true;
  }
  return key;
}

std::string TerminalKeyboard::WaitKey() {
  // Whatever was known to be waiting before the wait is out of date after it.
  quiet_ = false;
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
