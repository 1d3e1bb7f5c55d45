#pragma once
// How many columns a character takes on a terminal, and texts measured and
// cut in screen cells. A screen either holds code page 437 only (every
// character one cell, '?' for those it lacks) or shows the characters of a
// UTF-8 terminal as themselves: a wide character (East Asian, emoji) in two
// cells, a combining mark in none, drawn on the character before it.

#include <cstddef>
#include <string_view>

namespace qv {

enum class CellSet { Cp437, Unicode };

// 0 for a combining mark or another character drawn on the one before, 2
// for a wide one, 1 for every other (control characters included: the
// screen shows their code page 437 glyphs).
int CharColumns(char32_t code);

// The cells `text` takes on a screen of that kind; a byte that is not valid
// UTF-8 takes one ('?').
size_t TextCells(std::string_view text, CellSet set);

// The longest start of `text` that fits in `cells`; the marks drawn on its
// last character stay with it, and a wide character is never split.
std::string_view FirstCells(std::string_view text, size_t cells, CellSet set);
// The longest end of `text` that fits in `cells`, beginning with a
// character that is not drawn on another.
std::string_view LastCells(std::string_view text, size_t cells, CellSet set);

}  // namespace qv
