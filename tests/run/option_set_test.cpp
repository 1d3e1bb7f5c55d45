/*
 * Feeds option words one after another to a fresh OptionSet and compares the flags and the
 * existing-target mode left at the end. Order matters: a later word can cancel what an earlier one
 * set, so the tables hold pairs in both orders. Other tests ask IsOptionWord whether a word counts
 * as an option at all, and check that SetFlag changes a flag without the cancelling that
 * ApplyOption does.
 */
#include "run/option_set.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace qv {
namespace {

// The rows below fill this by position, seven bools and then the mode, so a field added or moved
// in between shifts the meaning of each row.
struct Expected {
  bool verify, move, window, noOutput, fit, yes, help;
  TargetMode mode;
};

struct Case {
  std::vector<std::string> words;
  Expected expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// A failing row then shows its words instead of a dump of bytes.
void PrintTo(const Case& c, std::ostream* out) {
  for (const std::string& word : c.words) *out << word << ' ';
}

class OptionSequence : public ::testing::TestWithParam<Case> {};

TEST_P(OptionSequence, GivesFlagsAndMode) {
  OptionSet options;
  for (const std::string& word : GetParam().words) options.ApplyOption(word);
  const Expected& e = GetParam().expected;
  EXPECT_EQ(options.IsVerify(), e.verify);
  EXPECT_EQ(options.IsMove(), e.move);
  EXPECT_EQ(options.IsWindowLayout(), e.window);
  EXPECT_EQ(options.IsNoOutput(), e.noOutput);
  EXPECT_EQ(options.IsFitToDiskettes(), e.fit);
  EXPECT_EQ(options.IsAnswerYes(), e.yes);
  EXPECT_EQ(options.HelpRequested(), e.help);
  EXPECT_EQ(options.ExistingTargetMode(), e.mode);
  // None of the sequences may leave a bit set in the second byte.
  EXPECT_EQ(options.Bits() & 0xFF00, 0);
}

using M = TargetMode;
// Traced: /P then /0 ends silent with Backup, but /0 then /P ends with output on and Prompt, since
// /P takes back both. A mode chosen before /0 stays: /K then /0 is still Overwrite. /0 and /F
// switch each other off, the last one winning, and either way the mode is Backup.
INSTANTIATE_TEST_SUITE_P(
    CancellingRules, OptionSequence,
    ::testing::Values(
        Case{{}, {false, false, false, false, false, false, false, M::Prompt}},
        Case{{"/S", "/P"}, {false, false, false, false, false, false, false, M::Prompt}},
        Case{{"/P", "/S"}, {false, false, false, false, false, false, false, M::Skip}},
        Case{{"/P", "/0"}, {false, false, false, true, false, false, false, M::Backup}},
        Case{{"/0", "/P"}, {false, false, false, false, false, false, false, M::Prompt}},
        Case{{"/K", "/0"}, {false, false, false, true, false, false, false, M::Overwrite}},
        Case{{"/0", "/B"}, {false, false, false, true, false, false, false, M::Backup}},
        Case{{"/B", "/0"}, {false, false, false, true, false, false, false, M::Backup}},
        Case{{"/S", "/0"}, {false, false, false, true, false, false, false, M::Skip}},
        Case{{"/F", "/0"}, {false, false, false, true, false, false, false, M::Backup}},
        Case{{"/0", "/F"}, {false, false, false, false, true, false, false, M::Backup}},
        Case{{"-v", "/m", "/w", "-y"}, {true, true, true, false, false, true, false, M::Prompt}},
        Case{{"/VX"}, {true, false, false, false, false, false, false, M::Prompt}},
        Case{{"/?"}, {false, false, false, false, false, false, true, M::Prompt}},
        Case{{"-h"}, {false, false, false, false, false, false, true, M::Prompt}},
        Case{{"/X", "/", "--V"}, {false, false, false, false, false, false, false, M::Prompt}},
        Case{{"/K", "/B", "/S", "/K"},
             {false, false, false, false, false, false, false, M::Overwrite}}),
    [](const ::testing::TestParamInfo<Case>& param) {
      // Test names must be unique and hold only letters, digits and underscores. The index keeps
      // them apart and gives the empty row a name; "/?" at index 13 becomes "n13__".
      std::string name = "n" + std::to_string(param.index);
      for (const std::string& word : param.param.words) {
        for (char c : word) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      }
      return name;
    });

// One prefix, / or -, and then a known letter make an option word. What follows the letter doesn't
// matter for "/Vx", while a second dash or a quote in front does.
TEST(OptionWord, NeedsPrefixAndKnownLetter) {
  const struct {
    const char* word;
    bool option;
  } cases[] = {{"/V", true},   {"-v", true}, {"/0", true},      {"/?", true},
               {"-h", true},   {"/", false}, {"-", false},      {"/X", false},
               {"--V", false}, {"V", false}, {"\"/V\"", false}, {"/Vx", true}};
  for (const auto& c : cases) EXPECT_EQ(OptionSet::IsOptionWord(c.word), c.option) << c.word;
}

// /E, /L and /U stand apart from the DOS set: they change none of its flags,
// no DOS option switches them off, and only a dry run's /L turns output on.
TEST(AddedOptions, SwitchOnlyTheirOwnFlag) {
  const struct {
    std::vector<std::string> words;
    bool tree, dryRun, newer, noOutput;
  } cases[] = {
      {{"/E"}, true, false, false, false},
      {{"-l"}, false, true, false, false},
      {{"/u"}, false, false, true, false},
      {{"/0", "/L"}, false, true, false, false},
      {{"/L", "/0", "/P", "/F"}, false, true, false, false},
      {{"/L", "/0"}, false, true, false, true},  // a silent dry run is still dry
      {{"/E", "/U", "/0"}, true, false, true, true},
  };
  for (const auto& c : cases) {
    OptionSet options;
    for (const std::string& word : c.words) options.ApplyOption(word);
    const std::string words = ::testing::PrintToString(c.words);
    EXPECT_EQ(options.IsWholeTree(), c.tree) << words;
    EXPECT_EQ(options.IsDryRun(), c.dryRun) << words;
    EXPECT_EQ(options.IsNewerOnly(), c.newer) << words;
    EXPECT_EQ(options.IsNoOutput(), c.noOutput) << words;
  }
  // The table above doesn't look at the older flags, so all three added options are applied
  // together here and must leave those flags off and the mode at Prompt.
  OptionSet options;
  for (const char* word : {"/E", "/L", "/U"}) options.ApplyOption(word);
  EXPECT_FALSE(options.IsVerify() || options.IsMove() || options.IsFitToDiskettes() ||
               options.IsAnswerYes() || options.HelpRequested());
  EXPECT_EQ(options.ExistingTargetMode(), TargetMode::Prompt);
}

// A word that never was an option stays a name: the added letters count
// only standing alone.
TEST(AddedOptions, AreOptionWordsOnlyStandingAlone) {
  const struct {
    const char* word;
    bool option;
  } cases[] = {{"/u", true},    {"-U", true},    {"/l", true},   {"/lib", false}, {"-links", false},
               {"/usb", false}, {"-u-v", false}, {"/Ux", false}, {"/Vu", true}};
  for (const auto& c : cases) {
    EXPECT_EQ(OptionSet::IsOptionWord(c.word), c.option) << c.word;
    OptionSet options;
    options.ApplyOption(c.word);
    // "/Vu" is an option word because of its V, yet its u must not switch on /U, hence the
    // exception. Reading word[1] needs rows of at least one character.
    EXPECT_EQ(options.IsWholeTree() || options.IsDryRun() || options.IsNewerOnly(),
              c.option && c.word[1] != 'V')
        << c.word;
  }
}

// Through ApplyOption, /F after /0 would turn output back on; set directly, both flags stay on
// together.
TEST(OptionSet, SetFlagBypassesCancelling) {
  OptionSet options;
  options.ApplyOption("/0");
  options.SetFlag(Flag::FitToDiskettes, true);
  EXPECT_TRUE(options.IsNoOutput());
  EXPECT_TRUE(options.IsFitToDiskettes());
  options.SetFlag(Flag::WindowLayout, true);
  options.SetFlag(Flag::WindowLayout, false);
  EXPECT_FALSE(options.IsWindowLayout());
}

}  // namespace
}  // namespace qv
