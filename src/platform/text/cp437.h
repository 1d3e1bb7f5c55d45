#pragma once
// Code page 437: the character set of the text screen. Texts are UTF-8 inside
// the program; the screen cells hold CP437 codes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The UTF-8 glyph of a CP437 code (all 256 codes, 1-31 and 127 included).
std::string_view Cp437Glyph(uint8_t code);

// One CP437 code per character of a UTF-8 text; a character that CP437 lacks,
// or a byte that is not valid UTF-8, becomes '?'.
std::vector<uint8_t> Utf8ToCp437(std::string_view text);

// The text as UTF-8.
std::string Cp437ToUtf8(const std::vector<uint8_t>& codes);

// Number of characters (code points, invalid bytes counting one each).
size_t Utf8Length(std::string_view text);
// Byte offset at which character number `characters` (from 0) starts; the
// text's size when it has no more characters than that.
size_t Utf8Offset(std::string_view text, size_t characters);

// A one-character UTF-8 text for a CP437 code, for building screen texts.
std::string Cp437Char(uint8_t code);

}  // namespace qv
