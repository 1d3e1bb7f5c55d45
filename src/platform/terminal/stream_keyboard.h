#pragma once
// Keys from a file descriptor, and the keyboard used when standard input is
// not a terminal: answers can be piped in, and the end of input reads as
// Escape.

#include <string>

#include "platform/console/keyboard.h"
#include "platform/terminal/key_decoder.h"

namespace qv {

// Reads bytes from a descriptor and decodes them into keys. Shared by the
// terminal keyboard and the stream keyboard.
class KeyReader {
 public:
  // How long the rest of an escape sequence may take to arrive after its
  // Escape; a lone Escape is the Escape key.
  static constexpr int kSequenceWaitMillis = 30;

  explicit KeyReader(int fd, EscapeLetter escapeLetter = EscapeLetter::Alt)
      : fd_(fd), decoder_(escapeLetter) {}

  // A key if one can be had within `waitMillis` (-1 waits without limit, 0
  // not at all); else an empty text.
  std::string Next(int waitMillis);
  // A key decoded from bytes already read is waiting.
  bool HasKey() const { return decoder_.HasKey(); }
  // The descriptor gave its end (end of file, hangup or a read error).
  bool Ended() const { return ended_; }
  // False when the wait was cut short by a signal, so the caller can react.
  bool LastWaitCompleted() const { return !interrupted_; }

 private:
  // Waits up to `waitMillis` for bytes and feeds them to the decoder; false
  // when none came.
  bool Fill(int waitMillis);
  void ResolvePending();

  int fd_;
  KeyDecoder decoder_;
  bool ended_ = false;
  bool interrupted_ = false;
};

class StreamKeyboard : public Keyboard {
 public:
  // Piped bytes come from no Alt key: an Escape before a letter is two keys.
  explicit StreamKeyboard(int fd) : reader_(fd, EscapeLetter::TwoKeys) {}

  // Never a key: the checks that only look for Escape see none.
  std::string ReadKey() override { return {}; }
  std::string WaitKey() override;
  bool InputEnded() const override { return ended_; }
  bool FromStream() const override { return true; }

 private:
  KeyReader reader_;
  bool ended_ = false;
};

}  // namespace qv
