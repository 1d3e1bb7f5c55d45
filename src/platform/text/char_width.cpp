#include "platform/text/char_width.h"

#include <algorithm>
#include <iterator>

#include "platform/text/utf8.h"

namespace qv {
namespace {

struct CodeRange {
  char32_t first;
  char32_t last;
};

#include "platform/text/char_width_table.inc"

template <size_t N>
bool InRanges(const CodeRange (&ranges)[N], char32_t code) {
  const auto after = std::upper_bound(std::begin(ranges), std::end(ranges), code,
                                      [](char32_t c, const CodeRange& r) { return c < r.first; });
  return after != std::begin(ranges) && code <= std::prev(after)->last;
}

// The first character that takes no column and the first that takes two.
constexpr char32_t kFirstSpecial = 0x300;

// The character at `pos`: the cells it takes and its length in bytes.
struct Step {
  size_t columns;
  size_t length;
};

Step StepAt(std::string_view text, size_t pos, CellSet set) {
  if (static_cast<unsigned char>(text[pos]) < 0x80) return {1, 1};  // ASCII, most of any text
  const Utf8Char c = DecodeUtf8(text, pos);
  if (set == CellSet::Cp437 || !c.valid) return {1, c.length};
  return {static_cast<size_t>(CharColumns(c.code)), c.length};
}

}  // namespace

int CharColumns(char32_t code) {
  if (code < kFirstSpecial) return 1;
  if (InRanges(kNoColumn, code)) return 0;
  return InRanges(kTwoColumns, code) ? 2 : 1;
}

size_t TextCells(std::string_view text, CellSet set) {
  size_t cells = 0;
  for (size_t pos = 0; pos < text.size();) {
    const Step c = StepAt(text, pos, set);
    cells += c.columns;
    pos += c.length;
  }
  return cells;
}

std::string_view FirstCells(std::string_view text, size_t cells, CellSet set) {
  size_t used = 0;
  size_t end = 0;
  for (size_t pos = 0; pos < text.size();) {
    const Step c = StepAt(text, pos, set);
    if (c.columns > 0 && used + c.columns > cells) break;
    used += c.columns;
    pos += c.length;
    end = pos;
  }
  return text.substr(0, end);
}

std::string_view LastCells(std::string_view text, size_t cells, CellSet set) {
  // Walked from the start: UTF-8 read backwards could take a stray
  // continuation byte for part of a character.
  const size_t total = TextCells(text, set);
  size_t dropped = 0;
  for (size_t pos = 0; pos < text.size();) {
    const Step c = StepAt(text, pos, set);
    if (c.columns > 0 && total - dropped <= cells) return text.substr(pos);
    dropped += c.columns;
    pos += c.length;
  }
  return {};
}

}  // namespace qv
