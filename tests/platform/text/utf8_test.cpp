/*
 * Pins the decoder to one rule for good and bad bytes with a table of sequences, then checks that
 * counting, cutting and encoding follow the same rule.
 */
#include "platform/text/utf8.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(DecodeUtf8, OneValidityRule) {
  const struct {
    const char* text;
    // For an invalid sequence this is the value of its first byte, not a replacement character.
    char32_t code;
    // Bytes to step over: 1 for anything invalid, so "\xE0\x80\xAF" is left at its second byte,
    // not after its third.
    size_t length;
    bool valid;
  } cases[] = {
      {"A", U'A', 1, true},
      {"\u00e4", U'\u00e4', 2, true},
      {"\u2593", U'\u2593', 3, true},
      {"\U0001F600", U'\U0001F600', 4, true},
      {"\U0010FFFF", U'\U0010FFFF', 4, true},
      {"\xC0\x80", 0xC0, 1, false},          // overlong NUL
      {"\xC1\xBF", 0xC1, 1, false},          // overlong
      {"\xE0\x80\xAF", 0xE0, 1, false},      // overlong "/"
      {"\xED\xA0\x80", 0xED, 1, false},      // surrogate
      {"\xF4\x90\x80\x80", 0xF4, 1, false},  // beyond U+10FFFF
      {"\xF5\x80\x80\x80", 0xF5, 1, false},  // no such lead
      {"\x80", 0x80, 1, false},              // stray continuation
      {"\xE2\x96", 0xE2, 1, false},          // cut at the end
      {"\xE2\x41\x41", 0xE2, 1, false},      // cut by an ASCII byte
  };
  for (const auto& c : cases) {
    const Utf8Char got = DecodeUtf8(c.text, 0);
    EXPECT_EQ(got.code, c.code) << c.text;
    EXPECT_EQ(got.length, c.length) << c.text;
    EXPECT_EQ(got.valid, c.valid) << c.text;
  }
}

TEST(Utf8, CountsAndCutsAtCharacters) {
  EXPECT_EQ(Utf8Length("a\u00e4\u2593"), 3u);
  EXPECT_EQ(Utf8Length("\xE2\x96"), 2u);  // each invalid byte counts one
  // Three characters take 1 + 2 + 3 bytes, so the cut falls at 6, before "b"; a count past the end
  // gives the text's size.
  EXPECT_EQ(Utf8Offset("a\u00e4\u2593b", 3), 6u);
  EXPECT_EQ(Utf8Offset("ab", 5), 2u);
  EXPECT_EQ(Utf8Offset("\xE2\x96x", 1), 1u);
  // Both sides of each step in encoded length: 1 to 2 bytes after U+007F, 2 to 3 after U+07FF, 3
  // to 4 after U+FFFF.
  for (const char32_t code :
       {U'\u007f', U'\u0080', U'\u07ff', U'\u0800', U'\uffff', U'\U00010000'}) {
    const std::string text = EncodeUtf8(code);
    const Utf8Char back = DecodeUtf8(text, 0);
    EXPECT_TRUE(back.valid);
    EXPECT_EQ(back.code, code);
    EXPECT_EQ(back.length, text.size());
  }
}

}  // namespace
}  // namespace qv
