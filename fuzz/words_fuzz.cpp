// Command tails and QV_OPT values of any bytes: the word splitter and the
// option reader.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "options/path_words.h"
#include "options/word_split.h"
#include "platform/text/letter_case.h"
#include "run/option_set.h"

namespace {

// The eight letters of old, then the tree, dry-run and newer-only letters.
constexpr uint16_t kKnownBits = 0x07FF;

void CheckWords(std::string_view text) {
  const auto words = qv::SplitWords(text);

  // Every word stands in the text where the blanks before it end, and the
  // text after the last word is blanks only.
  size_t pos = 0;
  for (size_t n = 0; n < words.size(); ++n) {
    const std::string& word = words[n];
    while (pos < text.size() && text[pos] == ' ') ++pos;
    FUZZ_CHECK(!word.empty());
    FUZZ_CHECK(text.substr(pos, word.size()) == word);
    if (word.front() == '"') {
      // Runs to the next quote, or to the end of the text without one.
      const size_t close = word.find('"', 1);
      FUZZ_CHECK(close == std::string::npos ? pos + word.size() == text.size()
                                            : close == word.size() - 1);
    } else {
      FUZZ_CHECK(word.find_first_of("\" /", 1) == std::string::npos);
      FUZZ_CHECK(word.front() != ' ');
      // A word ends only at the text's end or before a character that ends it.
      const size_t after = pos + word.size();
      FUZZ_CHECK(after == text.size() || text[after] == ' ' || text[after] == '"' ||
                 text[after] == '/');
    }
    pos += word.size();
  }
  FUZZ_CHECK(text.find_first_not_of(' ', pos) == std::string_view::npos);
}

void CheckOptions(std::string_view text) {
  qv::OptionSet options;
  for (const std::string& word : qv::SplitWords(text)) {
    const bool isOption = qv::OptionSet::IsOptionWord(word);
    if (isOption) {
      FUZZ_CHECK(word.size() >= 2 && (word[0] == '/' || word[0] == '-'));
    } else if (word.size() >= 2 && word[0] != '"') {
      // The letter is read without regard to case.
      std::string upper = word;
      if (upper[1] >= 'a' && upper[1] <= 'z') upper[1] = static_cast<char>(upper[1] - 32);
      FUZZ_CHECK(!qv::OptionSet::IsOptionWord(upper));
    }
    // Only the second character of a word counts; a letter added for today's
    // users counts only standing alone, so a longer word of it changes nothing.
    qv::OptionSet whole = options;
    qv::OptionSet twoCharacters = options;
    whole.ApplyOption(word);
    twoCharacters.ApplyOption(std::string_view(word).substr(0, 2));
    const bool addedLetter =
        word.size() > 2 && qv::kAddedOptionLetters.find(qv::DosUpper(word[1])) != std::string::npos;
    const qv::OptionSet& expected = addedLetter ? options : twoCharacters;
    FUZZ_CHECK(whole.Bits() == expected.Bits());
    FUZZ_CHECK(whole.HelpRequested() == expected.HelpRequested());
    options.ApplyOption(word);

    FUZZ_CHECK((options.Bits() & ~kKnownBits) == 0);
    // A silent run can neither ask nor ask for diskettes.
    FUZZ_CHECK(!(options.IsNoOutput() && options.IsFitToDiskettes()));
    FUZZ_CHECK(!(options.IsNoOutput() && options.ExistingTargetMode() == qv::TargetMode::Prompt));
  }
}

// One argument read against a host where every path whose length is odd
// exists (a directory when it ends in a letter): the DOS forms of options
// and drives are never taken for paths.
void CheckArgument(std::string_view argument) {
  const auto entryAt = [](const std::string& path) {
    if (path.size() % 2 == 0) return qv::HostEntry::Missing;
    const char last = path.back();
    return (last >= 'a' && last <= 'z') ? qv::HostEntry::Directory : qv::HostEntry::Other;
  };
  const qv::ArgumentReading reading = qv::ReadArgument(argument, entryAt);
  // An argument holding a blank reaches the splitter quoted: one word.
  const bool optionWordsOnly = [&] {
    if (argument.find(' ') != std::string_view::npos) return false;
    const auto words = qv::SplitWords(argument);
    for (const std::string& word : words) {
      if (word.size() != 2 || !qv::OptionSet::IsOptionWord(word)) return false;
    }
    return !words.empty();
  }();
  const bool drive = argument.size() >= 2 && argument[1] == ':';
  if (optionWordsOnly || drive || argument.empty() || argument.front() == '-' ||
      argument.find('/') == std::string_view::npos ||
      argument.find('\\') != std::string_view::npos) {
    FUZZ_CHECK(reading == qv::ArgumentReading::DosWords);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckWords(text);
  CheckOptions(text);
  CheckArgument(text);
  return 0;
}
