/*
 * Checks by exact string comparison how numbers are laid out for the screen: filled into # fields,
 * printed with a sign place, and grouped in thousands.
 */
#include "screen/number_format.h"

#include <gtest/gtest.h>

#include "driver/exit_program.h"

namespace qv {
namespace {

TEST(FormatTemplate, RightAlignsAndMarksOverflow) {
  EXPECT_EQ(FormatTemplate("  ###%", {59}), "   59%");
  EXPECT_EQ(FormatTemplate(" ### %", {100}), " 100 %");
  EXPECT_EQ(FormatTemplate("    ### file(s) copied", {12}), "     12 file(s) copied");
  // A field of three # cannot hold 1000, so all four digits are printed behind a % and the text
  // grows by two columns.
  EXPECT_EQ(FormatTemplate("    ### file(s) copied", {1000}), "    %1000 file(s) copied");
  EXPECT_EQ(FormatTemplate("a ## b ## c", {1, 22}), "a  1 b 22 c");
}

TEST(FormatPlainNumber, SignPlaceDigitsBlank) {
  EXPECT_EQ(FormatPlainNumber(7), " 7 ");
  EXPECT_EQ(FormatPlainNumber(-3), "-3 ");
  EXPECT_EQ(FormatPlainNumber(0), " 0 ");
  EXPECT_EQ(FormatPlainNumber(INT64_MAX), " 9223372036854775807 ");
  EXPECT_EQ(FormatPlainNumber(INT64_MIN), "-9223372036854775808 ");
}

TEST(FormatThousands, GroupsOfThreeFromTheRight) {
  // The input is text, so the last row, 2^64 - 1, may exceed the int64_t range.
  const struct {
    const char *in, *out;
  } cases[] = {{"0", "0"},
               {"123", "123"},
               {"1234", "1,234"},
               {"1234567", "1,234,567"},
               {"12345678901", "12,345,678,901"},
               {"18446744073709551615", "18,446,744,073,709,551,615"}};
  for (const auto& c : cases) EXPECT_EQ(FormatThousands(c.in), c.out);
}

}  // namespace
}  // namespace qv
