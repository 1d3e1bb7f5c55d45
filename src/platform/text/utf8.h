#pragma once
// The one reading of UTF-8 in the program. A character is valid when it is
// written in its shortest form, is not a surrogate and is at most U+10FFFF;
// any other byte stands for itself, one byte long.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

struct Utf8Char {
  char32_t code = 0;  // the code point; the byte itself when not valid
  size_t length = 1;  // bytes taken, 1 for a byte that is not valid
  bool valid = false;
};

// The character starting at byte `pos` (which must be inside the text).
Utf8Char DecodeUtf8(std::string_view text, size_t pos);

// Bytes a character starting with `lead` takes: 1 for ASCII, 2 to 4 for a
// byte that may start a valid sequence, 0 for one that cannot.
size_t Utf8SequenceLength(uint8_t lead);

// The UTF-8 form of a code point.
std::string EncodeUtf8(char32_t code);

// Number of characters, an invalid byte counting one.
size_t Utf8Length(std::string_view text);

// Byte offset at which character number `characters` (from 0) starts; the
// text's size when it has no more characters than that.
size_t Utf8Offset(std::string_view text, size_t characters);

}  // namespace qv
