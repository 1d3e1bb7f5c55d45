#pragma once
// Code page 437: the character set of the text screen. Texts are UTF-8 inside
// the program; the screen cells hold CP437 codes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/utf8.h"

namespace qv {

// The UTF-8 glyph of a CP437 code (all 256 codes, 1-31 and 127 included).
std::string_view Cp437Glyph(uint8_t code);

// The CP437 code of a character; -1 where CP437 lacks it.
int Cp437Code(char32_t code);

// One CP437 code per character of a UTF-8 text; a character that CP437 lacks,
// or a byte that is not valid UTF-8, becomes '?'.
std::vector<uint8_t> Utf8ToCp437(std::string_view text);

// The text as UTF-8.
std::string Cp437ToUtf8(const std::vector<uint8_t>& codes);

// A one-character UTF-8 text for a CP437 code, for building screen texts.
std::string Cp437Char(uint8_t code);

}  // namespace qv
