#pragma once
// What each code page 437 character is sent as to a terminal: its Unicode
// glyph in UTF-8, the same glyph in the single-byte character set of the
// user's locale, or a plain ASCII stand-in where that set lacks it ("+-|" for
// frames, "#" and "." for bars). Every entry fills one column.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

class GlyphTable {
 public:
  // The Unicode glyphs in UTF-8.
  static GlyphTable Utf8();
  // For a locale's character set as nl_langinfo(CODESET) names it: UTF-8 as
  // it is; another set's own byte where it has the glyph, else the stand-in.
  static GlyphTable ForCharset(const std::string& charset);
  // The same, with frames and bars always as stand-ins (a dumb terminal).
  GlyphTable WithPlainFrames() const;

  std::string_view Glyph(uint8_t code) const { return glyphs_[code]; }
  // A UTF-8 text (the screen model's CP437 characters as UTF-8) in this set.
  std::string Text(std::string_view utf8) const;

 private:
  std::array<std::string, 256> glyphs_;
};

// The ASCII stand-in of a CP437 character.
char PlainStandIn(uint8_t code);

// True when a locale character set name means UTF-8.
bool IsUtf8Charset(const std::string& charset);

}  // namespace qv
