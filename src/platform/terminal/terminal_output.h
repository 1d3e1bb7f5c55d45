#pragma once
// The bytes the screen sink sends to the terminal, in order.
//
// A terminal takes in a frame at its own pace: a multiplexer parses every
// byte before it reads more, a slow link drains slower still, and the pty in
// between holds only some kilobytes. Waiting for it would hold the copy up
// for all that time, so what the terminal cannot take at once waits here and
// goes out while the program carries on: through a second, non-blocking
// description of the same terminal (the shell's own stays as it was). A
// bounded amount waits; beyond it, and whenever the user must see
// everything (a key wait, the end), Flush waits for the terminal as a plain
// write does.

#include <string>
#include <string_view>

namespace qv {

class TerminalOutput {
 public:
  // Most bytes that may wait at a time.
  static constexpr size_t kMostWaiting = 64 * 1024;

  // `fd` is the output; `writeBehind` asks for the non-blocking description
  // when it is a terminal. Without one every write waits until it is taken.
  TerminalOutput(int fd, bool writeBehind);
  ~TerminalOutput();
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  // Sends what the terminal takes now; the rest waits behind what waited
  // before.
  void Write(std::string_view bytes);
  // Another go at what waits, without waiting.
  void Push();
  // Everything out, waiting as long as the terminal needs.
  void Flush();
  bool Waiting() const { return sent_ < waiting_.size(); }
  // The terminal stopped taking output; the run goes on without it.
  bool Broken() const { return broken_; }

 private:
  void Send();

  int fd_;
  int laterFd_ = -1;  // the non-blocking description, or -1
  std::string waiting_;
  size_t sent_ = 0;  // bytes at the front of waiting_ that went out
  bool broken_ = false;
};

}  // namespace qv
