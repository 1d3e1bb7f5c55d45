/*
 * Checks the two directions between a command tail and its words: cutting the text up, and joining
 * arguments into it.
 */
#include "options/word_split.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Outside quotes a "/" starts a new word but a "-" does not, so "x//y" gives "x", "/" and "/y".
// Tabs do not separate words.
TEST(SplitWords, FollowsTheRules) {
  const struct {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"/V/M", {"/V", "/M"}},
      {"-V-M", {"-V-M"}},
      {"SRC/V", {"SRC", "/V"}},
      {"/ V", {"/", "V"}},
      {"\"A B/C\" D", {"\"A B/C\"", "D"}},
      {"\"unclosed rest", {"\"unclosed rest"}},
      {"   a   b  ", {"a", "b"}},
      {"", {}},
      {"     ", {}},
      {"a\"b c\"", {"a", "\"b c\""}},
      {"tab\there", {"tab\there"}},
      {"x//y", {"x", "/", "/y"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitWords(c.text), c.words) << c.text;
}

// The added quotes let SplitWords keep such an argument as one word.
TEST(CommandTailOf, QuotesArgumentsHoldingABlank) {
  const struct {
    std::vector<std::string> arguments;
    const char* tail;
  } cases[] = {
      {{}, ""},
      {{"*.txt", "a:\\", "/v"}, "*.txt a:\\ /v"},
      {{"My Files\\*.txt", "D:\\My Dest"}, "\"My Files\\*.txt\" \"D:\\My Dest\""},
      {{" lead", "x"}, "\" lead\" x"},
      {{"tab\there"}, "tab\there"},
  };
  for (const auto& c : cases) EXPECT_EQ(CommandTailOf(c.arguments), c.tail);
}

}  // namespace
}  // namespace qv
