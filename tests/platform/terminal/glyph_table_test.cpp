#include "platform/terminal/glyph_table.h"

#include <gtest/gtest.h>

#include "platform/text/cp437.h"

namespace qv {
namespace {

TEST(GlyphTable, EachCharacterInTheLocalesSetOrItsStandIn) {
  const GlyphTable utf8 = GlyphTable::ForCharset("UTF-8");
  const GlyphTable latin1 = GlyphTable::ForCharset("ISO-8859-1");
  const GlyphTable ascii = GlyphTable::ForCharset("ANSI_X3.4-1968");
  // Plain frames replace line, bar and mark glyphs only: 179 becomes "|", while 130 stays a UTF-8
  // é.
  const GlyphTable dumb = GlyphTable::ForCharset("utf8").WithPlainFrames();
  const struct {
    uint8_t code;
    const char *inUtf8, *inLatin1, *inAscii, *onDumb;
  } cases[] = {
      {'A', "A", "A", "A", "A"},
      {130, "\u00E9", "\xE9", "?", "\u00E9"},  // é
      {248, "\u00B0", "\xB0", "?", "\u00B0"},  // °
      {179, "\u2502", "|", "|", "|"},          // frame
      {196, "\u2500", "-", "-", "-"},
      {218, "\u250C", "+", "+", "+"},
      {178, "\u2593", "#", "#", "#"},  // bar: done
      {177, "\u2592", ".", ".", "."},  // bar: to do
      {251, "\u221A", "v", "v", "v"},  // check mark
      {16, "\u25BA", ">", ">", ">"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8.Glyph(c.code), c.inUtf8) << int{c.code};
    EXPECT_EQ(latin1.Glyph(c.code), c.inLatin1) << int{c.code};
    EXPECT_EQ(ascii.Glyph(c.code), c.inAscii) << int{c.code};
    EXPECT_EQ(dumb.Glyph(c.code), c.onDumb) << int{c.code};
  }
}

TEST(GlyphTable, EveryEntryFillsOneColumn) {
  // An unknown set name must still give a full table.
  for (const char* charset : {"ISO-8859-1", "ISO-8859-15", "KOI8-R", "CP1252", "no-such-set"}) {
    const GlyphTable table = GlyphTable::ForCharset(charset);
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int code = 0; code < 256; ++code) {
      EXPECT_EQ(table.Glyph(static_cast<uint8_t>(code)).size(), 1u) << charset << " " << code;
    }
  }
}

}  // namespace
}  // namespace qv
