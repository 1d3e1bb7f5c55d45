/*
 * Decodes and encodes UTF-8 one character at a time. DecodeUtf8 takes the length from the lead
 * byte, checks the second byte against a range chosen by that lead, and gathers six bits from each
 * byte after the lead. Input that fails a check yields its first byte alone with length 1, so
 * Utf8Length and Utf8Offset, which step by the decoded length, move forward on any bytes and count
 * alike.
 */
#include "platform/text/utf8.h"

namespace qv {
namespace {

bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// The range the second byte must lie in for the lead: narrower than a plain
// continuation where the lead alone would allow an overlong form, a
// surrogate or a code point beyond U+10FFFF.
struct SecondByteRange {
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
};

SecondByteRange SecondByteFor(unsigned char lead) {
  switch (lead) {
    case 0xE0:
      return {0xA0, 0xBF};
    case 0xED:
      return {0x80, 0x9F};
    case 0xF0:
      return {0x90, 0xBF};
    case 0xF4:
      return {0x80, 0x8F};
    default:
      return {};
  }
}

}  // namespace

// 0xC0 and 0xC1 could start only overlong forms, and leads from 0xF5 up would pass U+10FFFF, so
// they return 0 as continuation bytes do.
size_t Utf8SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

Utf8Char DecodeUtf8(std::string_view text, size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  const Utf8Char alone{lead, 1, lead < 0x80};
  const size_t length = Utf8SequenceLength(lead);
  if (length <= 1 || text.size() - pos < length) return alone;
  const SecondByteRange second = SecondByteFor(lead);
  const auto next = static_cast<unsigned char>(text[pos + 1]);
  if (next < second.low || next > second.high) return alone;
  // The mask drops the length bits of the lead. For E2 82 AC it is 0x0F, and the code grows from
  // 0x2 to 0x82 to 0x20AC.
  char32_t code = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    const auto byte = static_cast<unsigned char>(text[pos + k]);
    if (!IsContinuation(byte)) return alone;
    code = (code << 6) | (byte & 0x3F);
  }
  return Utf8Char{code, length, true};
}

std::string EncodeUtf8(char32_t code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

size_t Utf8Length(std::string_view text) {
  size_t count = 0;
  for (size_t pos = 0; pos < text.size(); ++count) pos += DecodeUtf8(text, pos).length;
  return count;
}

size_t Utf8Offset(std::string_view text, size_t characters) {
  size_t pos = 0;
  for (size_t count = 0; count < characters && pos < text.size(); ++count) {
    pos += DecodeUtf8(text, pos).length;
  }
  return pos;
}

}  // namespace qv
