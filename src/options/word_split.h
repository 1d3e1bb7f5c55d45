#pragma once
// Splitting a command tail or QV_OPT into words: a double quote opens a word
// that runs to the next one; otherwise a word ends before a blank, a double
// quote or a "/" (a "/" may only begin a word).

#include <string>
#include <string_view>
#include <vector>

namespace qv {

std::vector<std::string> SplitWords(std::string_view text);
// Arguments as one command tail: joined with blanks, an argument holding a
// blank wrapped in double quotes.
std::string CommandTailOf(const std::vector<std::string>& arguments);

}  // namespace qv
