#include "platform/fs/dos_mask.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(DosMask, MatchesByBaseAndExtension) {
  const struct {
    const char* mask;
    const char* name;
    bool matches;
  } cases[] = {
      // "*.*" takes every name, with or without a dot.
      {"*.*", "TEST", true},
      {"*.*", "a.txt", true},
      {"*.*", "notes.old.txt", true},
      {"*.*", ".profile", true},
      {"*.*", "trailing.", true},
      // "*" and "*." only take names without an extension.
      {"*", "TEST", true},
      {"*", "a.txt", false},
      {"*.", "TEST", true},
      {"*.", "a.txt", false},
      {"*", ".profile", false},
      // The extension is what follows the last dot; "*" runs over dots.
      {"*.TXT", "a.txt", true},
      {"*.TXT", "notes.old.txt", true},
      {"*.TXT", "a.txt.old", false},
      {"*.TXT", "TXT", false},
      {"NOTES.*", "notes.old.txt", false},
      {"NOTES.OLD.*", "notes.old.txt", true},
      {"REPORT.*", "REPORT", true},
      {"REPORT.*", "REPORT.DOC", true},
      {"REPORT.*", "REPORTS.DOC", false},
      // "?" is one character; a run of "?" ending a part may take fewer.
      {"FILE????.TXT", "FILE1.TXT", true},
      {"FILE????.TXT", "FILE.TXT", true},
      {"FILE????.TXT", "FILE12345.TXT", false},
      {"???T.???", "TEST", true},
      {"???T.???", "TEXT.DOCX", false},
      {"?EST", "TEST", true},
      {"?EST", "EST", false},
      {"A?C", "AC", false},
      {"A?C", "ABC", true},
      {"*?", "", true},
      {"*X?", "AXB", true},
      {"*X?", "AX", true},
      {"*X?", "AXBC", false},
      // Literal characters, ignoring case.
      {"readme", "README", true},
      {"README", "readme.", true},
      {"readme.txt", "README.TXT", true},
      {"read_me", "readme", false},
      {"", "", true},
      {"", "a", false},
      // A star in the middle, with backtracking.
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "abcbc", true},
      {"a*b*c", "acb", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MaskMatches(c.mask, c.name), c.matches) << c.mask << " vs " << c.name;
  }
}

TEST(DosMask, WorksOnCharactersAndRawBytes) {
  const struct {
    std::string mask;
    std::string name;
    bool matches;
  } cases[] = {
      // "?" stands for one UTF-8 character, not one byte.
      {"?.TXT", "\xC3\xA4.txt", true},
      {"??.TXT", "\xC3\xA4.txt", true},
      {"?X", "\xC3\xA4X", true},
      // Latin-1 letters written as UTF-8 fold like ASCII ones.
      {"\xC3\x84RGER.*", "\xC3\xA4rger.txt", true},
      {"\xC3\xA4rger", "\xC3\x84RGER", true},
      // The multiplication and division signs are not a case pair.
      {"\xC3\x97", "\xC3\xB7", false},
      // Bytes that are not UTF-8 are characters of their own, matched exactly.
      {"*.TXT", "\xFF\xFE.txt", true},
      {"?\xFE.TXT", "\xFF\xFE.txt", true},
      {"\xFF", "\xFE", false},
      {"?", "\xC3", true},
      {"?", std::string("a\0b", 3), false},
      {"a?b", std::string("a\0b", 3), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MaskMatches(c.mask, c.name), c.matches) << c.mask << " vs " << c.name;
  }
}

TEST(DosMask, LongInputsStayQuick) {
  const std::string name(4000, 'a');
  std::string mask;
  for (int k = 0; k < 1000; ++k) mask += "*a";
  EXPECT_TRUE(MaskMatches(mask, name));
  EXPECT_FALSE(MaskMatches(mask + "b", name));
}

}  // namespace
}  // namespace qv
