#pragma once
// The keyboard: PC key codes. An ordinary key is one character (Escape 27,
// Enter 13); an extended key is two characters, 0 and the scan code.

#include <string>

namespace qv {

inline constexpr char kEscape = 27;

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Returns at once: the next key, or an empty text when none is waiting.
  virtual std::string ReadKey() = 0;
  // Sleeps until a key arrives and returns it. At the end of input it returns
  // Escape and InputEnded() becomes true.
  virtual std::string WaitKey() = 0;
  virtual bool InputEnded() const = 0;
  // The keys come from a stream (a pipe, a file), not from a person at a
  // terminal: a stream may repeat a key without end.
  virtual bool FromStream() const { return false; }
};

}  // namespace qv
