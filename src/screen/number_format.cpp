/*
 * Turns integers into screen text; the pattern alone decides how many numbers are used, since
 * fields take them from left to right, a field without a number shows 0, and numbers left over are
 * ignored.
 */
#include "screen/number_format.h"

#include <charconv>

namespace qv {

std::string FormatTemplate(std::string_view pattern, std::initializer_list<int64_t> numbers) {
  std::string out;
  out.reserve(pattern.size() + 8);
  auto next = numbers.begin();
  for (size_t i = 0; i < pattern.size();) {
    if (pattern[i] != '#') {
      out += pattern[i++];
      continue;
    }
    size_t width = 0;
    while (i < pattern.size() && pattern[i] == '#') {
      ++width;
      ++i;
    }
    const int64_t number = next != numbers.end() ? *next++ : 0;
    // The longest int64_t takes 20 characters with its sign, so to_chars cannot run out of room.
    char digits[24];
    const size_t length =
        static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, number).ptr - digits);
    // The minus sign counts in the width: in "##", 7 gives " 7" but -12 gives "%-12".
    if (length > width) {
      out += '%';
    } else {
      out.append(width - length, ' ');
    }
    out.append(digits, length);
  }
  return out;
}

std::string FormatPlainNumber(int64_t number) {
  // The magnitude in unsigned arithmetic: the most negative number has no
  // positive counterpart.
  const uint64_t magnitude =
      number < 0 ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
  std::string out(1, number < 0 ? '-' : ' ');
  out += std::to_string(magnitude);
  out += ' ';
  return out;
}

}  // namespace qv
