#pragma once
// Bytes from a terminal to PC key codes. An ordinary key is one character
// (Escape 27, Enter 13, Backspace 8, CP437 codes for letters beyond ASCII); an
// extended key is 0 and the scan code, as the keyboard interface wants.
//
// The decoder is fed bytes as they arrive and hands out whole keys. A lone
// Escape looks like the start of a sequence, so it stays pending until the
// caller says that no more bytes came in time (Timeout).

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace qv {

namespace scan {
inline constexpr uint8_t kF1 = 59;  // F1..F10 are 59..68
inline constexpr uint8_t kF11 = 133;
inline constexpr uint8_t kF12 = 134;
inline constexpr uint8_t kHome = 71;
inline constexpr uint8_t kUp = 72;
inline constexpr uint8_t kPageUp = 73;
inline constexpr uint8_t kLeft = 75;
inline constexpr uint8_t kRight = 77;
inline constexpr uint8_t kEnd = 79;
inline constexpr uint8_t kDown = 80;
inline constexpr uint8_t kPageDown = 81;
inline constexpr uint8_t kInsert = 82;
inline constexpr uint8_t kDelete = 83;
}  // namespace scan

// The two-character text of an extended key.
std::string ExtendedKey(uint8_t scanCode);

// What an Escape followed by an ordinary key means.
enum class EscapeLetter {
  Alt,      // a terminal's Alt with that key: no PC key of ours, swallowed
  TwoKeys,  // piped input: Escape, then the key
};

class KeyDecoder {
 public:
  explicit KeyDecoder(EscapeLetter escapeLetter = EscapeLetter::Alt)
      : escapeLetter_(escapeLetter) {}

  void Feed(std::string_view bytes);
  // No further byte came within the wait: a lone Escape is the Escape key,
  // and an unfinished sequence is dropped.
  void Timeout();
  // True while the bytes so far may still be the start of a longer key.
  bool Pending() const { return state_ != State::kGround; }
  bool HasKey() const { return !keys_.empty(); }
  // The oldest decoded key, or an empty text.
  std::string TakeKey();

 private:
  enum class State { kGround, kAfterEscape, kCsi, kCsiBracket, kSs3, kUtf8 };

  void Step(uint8_t byte);
  void Ground(uint8_t byte);
  void AfterEscape(uint8_t byte);
  void InCsi(uint8_t byte);
  void InSs3(uint8_t byte);
  void InUtf8(uint8_t byte);
  void FinishCsi(uint8_t final);
  void Emit(std::string key) { keys_.push_back(std::move(key)); }
  void EmitExtended(uint8_t scanCode) { Emit(ExtendedKey(scanCode)); }

  EscapeLetter escapeLetter_;
  State state_ = State::kGround;
  std::string parameters_;  // of the escape sequence being read
  std::string utf8_;        // bytes of the character being read
  size_t utf8Length_ = 0;
  std::deque<std::string> keys_;
};

}  // namespace qv
