/*
 * Cuts a command text into words and builds such a text from separate arguments. SplitWords takes
 * WordLength characters at a time off the front and drops the blanks between words.
 */
#include "options/word_split.h"

namespace qv {
namespace {

void SkipBlanks(std::string_view& rest) {
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
}

size_t WordLength(std::string_view rest) {
  if (rest.front() == '"') {
    const size_t close = rest.find('"', 1);
    return close == std::string_view::npos ? rest.size() : close + 1;
  }
  // The first character is taken unchecked, so a leading slash stays with its word: /V/M gives /V
  // and /M, and each pass makes progress.
  size_t length = 1;
  while (length < rest.size() && rest[length] != '"' && rest[length] != ' ' &&
         rest[length] != '/') {
    ++length;
  }
  return length;
}

}  // namespace

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  std::string_view rest = text;
  SkipBlanks(rest);
  while (!rest.empty()) {
    const size_t length = WordLength(rest);
    words.emplace_back(rest.substr(0, length));
    rest.remove_prefix(length);
    SkipBlanks(rest);
  }
  return words;
}

std::string CommandTailOf(const std::vector<std::string>& arguments) {
  std::string tail;
  for (const std::string& argument : arguments) {
    if (!tail.empty()) tail += ' ';
    tail += argument.find(' ') == std::string::npos ? argument : '"' + argument + '"';
  }
  return tail;
}

}  // namespace qv
