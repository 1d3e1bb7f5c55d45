#include "platform/terminal/glyph_table.h"

#include <iconv.h>

#include <cctype>
#include <vector>

#include "platform/text/cp437.h"

namespace qv {
namespace {

bool IsFrame(uint8_t code) {
  return code >= 176 && code <= 223;
}

// The glyph in a single-byte character set, or empty when the set lacks it.
std::string InCharset(iconv_t convert, std::string_view utf8) {
  char out[8];
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* outAt = out;
  size_t outLeft = sizeof out;
  // One descriptor serves all codes, so this clears any shift state an earlier or failed
  // conversion left behind.
  iconv(convert, nullptr, nullptr, nullptr, nullptr);
  if (iconv(convert, &in, &inLeft, &outAt, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
    return {};
  }
  const size_t length = sizeof out - outLeft;
  // Only one byte is sure to fill one column; control bytes fill none.
  if (length != 1) return {};
  const auto byte = static_cast<unsigned char>(out[0]);
  if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte < 0xA0)) return {};
  return std::string(1, out[0]);
}

}  // namespace

char PlainStandIn(uint8_t code) {
  if (code >= 32 && code < 127) return static_cast<char>(code);
  switch (code) {
    case 0:
      return ' ';
    case 16:
      return '>';
    case 17:
      return '<';
    case 179:
    case 186:
      return '|';
    case 196:
    case 205:
      return '-';
    case 176:
    case 177:
    case 249:
    case 250:
      return '.';
    case 178:
    case 219:
    case 220:
    case 221:
    case 222:
    case 223:
    case 254:
      return '#';
    case 251:
      return 'v';
    default:
      // Frame pieces without a case of their own become "+": 201 lies within 176 to 223 and gives
      // "+", while 128 gives "?".
      return IsFrame(code) ? '+' : '?';
  }
}

bool IsUtf8Charset(const std::string& charset) {
  std::string name;
  // Dropping "-" and "_" and folding case makes "UTF-8", "utf8" and "UTF_8" all compare equal to
  // "utf8".
  for (char c : charset) {
    if (c != '-' && c != '_')
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name == "utf8";
}

GlyphTable GlyphTable::Utf8() {
  GlyphTable table;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int code = 0; code < 256; ++code) {
    table.glyphs_[static_cast<size_t>(code)] = std::string(Cp437Glyph(static_cast<uint8_t>(code)));
  }
  return table;
}

GlyphTable GlyphTable::ForCharset(const std::string& charset) {
  if (IsUtf8Charset(charset)) return Utf8();
  GlyphTable table;
  const iconv_t convert = iconv_open(charset.c_str(), "UTF-8");
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<uint8_t>(code);
    std::string glyph;
    // ASCII skips iconv, so it survives even when the character set is unknown and iconv_open
    // fails.
    if (c >= 32 && c < 127) {
      glyph = std::string(1, static_cast<char>(c));
    } else if (convert != reinterpret_cast<iconv_t>(-1)) {
      glyph = InCharset(convert, Cp437Glyph(c));
    }
    // An empty glyph covers both a failed open and a failed conversion, so no entry is left empty.
    table.glyphs_[c] = glyph.empty() ? std::string(1, PlainStandIn(c)) : glyph;
  }
  if (convert != reinterpret_cast<iconv_t>(-1)) iconv_close(convert);
  return table;
}

GlyphTable GlyphTable::WithPlainFrames() const {
  GlyphTable table = *this;
  for (int code = 176; code <= 223; ++code) {
    table.glyphs_[static_cast<size_t>(code)] =
        std::string(1, PlainStandIn(static_cast<uint8_t>(code)));
  }
  // These two codes lie outside the range the loop replaces.
  table.glyphs_[16] = ">";
  table.glyphs_[251] = "v";
  return table;
}

std::string GlyphTable::Text(std::string_view utf8) const {
  std::string out;
  for (uint8_t code : Utf8ToCp437(utf8)) out += glyphs_[code];
  return out;
}

}  // namespace qv
