#pragma once
// Splitting a command tail or QV_OPT into words: a double quote opens a word
// that runs to the next one; otherwise a word ends before a blank, a double
// quote or a "/" (a "/" may only begin a word).

#include <string>
#include <string_view>
#include <vector>

namespace qv {

std::vector<std::string> SplitWords(std::string_view text);

}  // namespace qv
