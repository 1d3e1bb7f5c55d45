#include "platform/terminal/key_decoder.h"

#include "platform/text/cp437.h"

namespace qv {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr size_t kMaxParameters = 32;  // longer sequences are still read to their end

bool IsParameterByte(uint8_t byte) {
  return byte >= 0x20 && byte <= 0x3F;
}
bool IsFinalByte(uint8_t byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

struct KeyName {
  int name;  // the final letter, or the number before "~"
  uint8_t scanCode;
};

// Keys named by a letter after "ESC [" or "ESC O".
constexpr KeyName kLetterKeys[] = {
    {'A', scan::kUp},     {'B', scan::kDown},   {'C', scan::kRight}, {'D', scan::kLeft},
    {'H', scan::kHome},   {'F', scan::kEnd},    {'P', scan::kF1},    {'Q', scan::kF1 + 1},
    {'R', scan::kF1 + 2}, {'S', scan::kF1 + 3},
};

// Keys of the "ESC [ n ~" form, VT220 and xterm numbers (7 and 8 from rxvt).
constexpr KeyName kTildeKeys[] = {
    {1, scan::kHome},    {2, scan::kInsert},   {3, scan::kDelete},  {4, scan::kEnd},
    {5, scan::kPageUp},  {6, scan::kPageDown}, {7, scan::kHome},    {8, scan::kEnd},
    {11, scan::kF1},     {12, scan::kF1 + 1},  {13, scan::kF1 + 2}, {14, scan::kF1 + 3},
    {15, scan::kF1 + 4}, {17, scan::kF1 + 5},  {18, scan::kF1 + 6}, {19, scan::kF1 + 7},
    {20, scan::kF1 + 8}, {21, scan::kF1 + 9},  {23, scan::kF11},    {24, scan::kF12},
};

// The scan code of a key name; 0 for a name that is no key of ours.
template <size_t N>
uint8_t Lookup(const KeyName (&table)[N], int name) {
  for (const KeyName& key : table) {
    if (key.name == name) return key.scanCode;
  }
  return 0;
}

// The first number of a parameter text such as "15;5"; -1 when there is none.
int FirstNumber(std::string_view parameters) {
  int number = -1;
  for (char c : parameters) {
    if (c < '0' || c > '9') break;
    number = (number < 0 ? 0 : number * 10) + (c - '0');
    if (number > 9999) return -1;
  }
  return number;
}

}  // namespace

std::string ExtendedKey(uint8_t scanCode) {
  return std::string{'\0', static_cast<char>(scanCode)};
}

void KeyDecoder::Feed(std::string_view bytes) {
  for (char byte : bytes) Step(static_cast<uint8_t>(byte));
}

void KeyDecoder::Timeout() {
  if (state_ == State::kAfterEscape) Emit(std::string(1, static_cast<char>(kEsc)));
  state_ = State::kGround;
}

std::string KeyDecoder::TakeKey() {
  if (keys_.empty()) return {};
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void KeyDecoder::Step(uint8_t byte) {
  switch (state_) {
    case State::kGround:
      Ground(byte);
      break;
    case State::kAfterEscape:
      AfterEscape(byte);
      break;
    case State::kCsi:
      InCsi(byte);
      break;
    case State::kCsiBracket:  // the Linux console's F1-F5: "ESC [ [ A" to "ESC [ [ E"
      state_ = State::kGround;
      if (byte >= 'A' && byte <= 'E') EmitExtended(static_cast<uint8_t>(scan::kF1 + (byte - 'A')));
      break;
    case State::kSs3:
      InSs3(byte);
      break;
    case State::kUtf8:
      InUtf8(byte);
      break;
  }
}

void KeyDecoder::Ground(uint8_t byte) {
  if (byte == kEsc) {
    state_ = State::kAfterEscape;
  } else if (byte == '\r' || byte == '\n') {
    Emit("\r");
  } else if (byte == 127) {
    Emit("\b");
  } else if (byte == 0) {
    // Ctrl-Space: a lone 0 would read as half an extended key.
  } else if (byte < 0x80) {
    Emit(std::string(1, static_cast<char>(byte)));
  } else if (const size_t length = Utf8SequenceLength(byte); length > 1) {
    utf8_.assign(1, static_cast<char>(byte));
    utf8Length_ = length;
    state_ = State::kUtf8;
  }
  // A stray continuation or invalid byte is dropped.
}

void KeyDecoder::AfterEscape(uint8_t byte) {
  parameters_.clear();
  if (byte == '[') {
    state_ = State::kCsi;
  } else if (byte == 'O') {
    state_ = State::kSs3;
  } else if (byte == kEsc) {
    Emit(std::string(1, static_cast<char>(kEsc)));  // Escape pressed twice
  } else if (escapeLetter_ == EscapeLetter::TwoKeys) {
    // Piped answers: "\033f" is Escape, then F.
    state_ = State::kGround;
    Emit(std::string(1, static_cast<char>(kEsc)));
    Ground(byte);
  } else {
    // Alt with a key: no PC key code of ours; swallowed so no letter leaks.
    state_ = State::kGround;
  }
}

void KeyDecoder::InCsi(uint8_t byte) {
  if (byte == '[' && parameters_.empty()) {
    state_ = State::kCsiBracket;
  } else if (IsParameterByte(byte)) {
    if (parameters_.size() < kMaxParameters) parameters_ += static_cast<char>(byte);
  } else if (IsFinalByte(byte)) {
    state_ = State::kGround;
    FinishCsi(byte);
  } else {
    // Not part of a sequence: the sequence was cut off. Drop it and read
    // this byte afresh (it may be the Escape of the next key).
    state_ = State::kGround;
    Ground(byte);
  }
}

void KeyDecoder::FinishCsi(uint8_t final) {
  uint8_t key = 0;
  if (final == '~') {
    key = Lookup(kTildeKeys, FirstNumber(parameters_));
  } else if (parameters_.empty() || parameters_[0] != '?') {
    key = Lookup(kLetterKeys, final);  // "ESC [ 1 ; 5 A": the modifier is ignored
  }
  if (key != 0) EmitExtended(key);
}

void KeyDecoder::InSs3(uint8_t byte) {
  if (IsParameterByte(byte)) return;  // some terminals put a modifier here
  state_ = State::kGround;
  if (IsFinalByte(byte)) {
    if (byte == 'M') {
      Emit("\r");  // Enter of the keypad in application mode
    } else if (const uint8_t key = Lookup(kLetterKeys, byte); key != 0) {
      EmitExtended(key);
    }
  } else {
    Ground(byte);
  }
}

void KeyDecoder::InUtf8(uint8_t byte) {
  if ((byte & 0xC0) != 0x80) {
    state_ = State::kGround;
    Ground(byte);
    return;
  }
  utf8_ += static_cast<char>(byte);
  if (utf8_.size() < utf8Length_) return;
  state_ = State::kGround;
  const std::vector<uint8_t> codes = Utf8ToCp437(utf8_);
  // Only the upper half of code page 437 comes from a key; a character whose
  // code would be a control code (the glyphs 1-31, 127) or that CP437 lacks
  // is dropped.
  if (codes.size() == 1 && codes[0] >= 0x80) Emit(std::string(1, static_cast<char>(codes[0])));
}

}  // namespace qv
