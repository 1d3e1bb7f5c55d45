// Character widths as terminals count them, and texts measured and cut in
// screen cells.

#include "platform/text/char_width.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <wchar.h>

#include <string>

namespace qv {
namespace {

// The table agrees with the C library's wcwidth() in a UTF-8 locale, which
// terminals such as tmux count with, for every character it knows.
TEST(CharWidth, AgreesWithTheCLibrary) {
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (utf8 == static_cast<locale_t>(0)) GTEST_SKIP() << "no C.UTF-8 locale";
  const locale_t before = uselocale(utf8);
  int differences = 0;
  for (char32_t code = 0x20; code < 0x110000; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    const int expected = wcwidth(static_cast<wchar_t>(code));
    if (expected < 0) continue;  // unassigned or a control: one cell here
    if (CharColumns(code) != expected && ++differences <= 5) {
      ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(code) << ": " << CharColumns(code)
                    << " columns, the C library says " << expected;
    }
  }
  uselocale(before);
  freelocale(utf8);
  EXPECT_EQ(differences, 0);
}

TEST(CharWidth, MeasuresAndCutsInCells) {
  const std::string japanese = "\u65e5\u672c\u8a9e";  // 6 cells
  const std::string accent = "cafe\u0301";            // 4 cells, 5 characters
  EXPECT_EQ(TextCells(japanese, CellSet::Unicode), 6u);
  EXPECT_EQ(TextCells(japanese, CellSet::Cp437), 3u);  // '?' each
  EXPECT_EQ(TextCells(accent, CellSet::Unicode), 4u);
  EXPECT_EQ(TextCells(accent, CellSet::Cp437), 5u);
  EXPECT_EQ(TextCells("\xff\xfe"
                      "ab",
                      CellSet::Unicode),
            4u);  // invalid bytes: '?' each
  EXPECT_EQ(TextCells("\U0001f389", CellSet::Unicode), 2u);

  // A wide character is never split; a mark stays with its letter.
  EXPECT_EQ(FirstCells(japanese, 3, CellSet::Unicode), "\u65e5");
  EXPECT_EQ(FirstCells(japanese, 4, CellSet::Unicode), "\u65e5\u672c");
  EXPECT_EQ(FirstCells(accent, 4, CellSet::Unicode), accent);
  EXPECT_EQ(FirstCells(accent, 3, CellSet::Unicode), "caf");
  EXPECT_EQ(LastCells(japanese, 3, CellSet::Unicode), "\u8a9e");
  EXPECT_EQ(LastCells(accent, 1, CellSet::Unicode), "e\u0301");
  EXPECT_EQ(LastCells(accent, 9, CellSet::Unicode), accent);
  EXPECT_EQ(LastCells(japanese, 1, CellSet::Unicode), "");
}

}  // namespace
}  // namespace qv
