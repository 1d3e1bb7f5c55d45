/*
 * Reads option words into one set of bits. IsOptionWord tells whether a word is an option;
 * ApplyOption then acts on the second character without looking at the first, so the check has to
 * come from the caller. Order matters: a later word can clear a flag or replace the mode that an
 * earlier one set.
 */
#include "run/option_set.h"

#include "platform/text/letter_case.h"

namespace qv {

namespace {

bool IsOptionLetter(char letter) {
  return kOptionLetters.find(letter) != std::string_view::npos ||
         kAddedOptionLetters.find(letter) != std::string_view::npos;
}

// An added letter with more behind it ("/usb"): no option.
bool GluesAnAddedLetter(std::string_view word) {
  return word.size() > 2 && kAddedOptionLetters.find(DosUpper(word[1])) != std::string_view::npos;
}

}  // namespace

// Accepts "/ML" as well, since M is an option letter and what follows it is not looked at; only
// GluesTheDryRun tells such a word apart.
bool OptionSet::IsOptionWord(std::string_view word) {
  if (word.size() < 2 || (word[0] != '-' && word[0] != '/')) return false;
  return IsOptionLetter(DosUpper(word[1])) && !GluesAnAddedLetter(word);
}

bool OptionSet::GluesTheDryRun(std::string_view word) {
  // Three characters at least, so a plain "/L" is not caught. "/usb" is all option letters but has
  // no L, and "-links" fails at the I.
  if (word.size() < 3 || (word[0] != '-' && word[0] != '/')) return false;
  bool dryRun = false;
  for (const char c : word.substr(1)) {
    const char letter = DosUpper(c);
    if (!IsOptionLetter(letter)) return false;
    dryRun = dryRun || letter == 'L';
  }
  return dryRun;
}

void OptionSet::SetFlag(Flag flag, bool on) {
  const auto mask = static_cast<uint16_t>(flag);
  bits_ = static_cast<uint16_t>(on ? (bits_ | mask) : (bits_ & ~mask));
}

void OptionSet::SetMode(TargetMode mode) {
  // Both mode bits are cleared first: Backup (1) merged with Overwrite (2) would otherwise read as
  // Skip (3).
  bits_ = static_cast<uint16_t>((bits_ & ~0x0C) | (static_cast<int>(mode) << 2));
}

void OptionSet::ApplyOption(std::string_view word) {
  if (word.size() < 2 || GluesAnAddedLetter(word)) return;
  switch (DosUpper(word[1])) {
    case 'V':
      SetFlag(Flag::Verify, true);
      break;
    case 'M':
      SetFlag(Flag::Move, true);
      break;
    case 'P':
      SetMode(TargetMode::Prompt);
      SetFlag(Flag::NoOutput, false);
      break;
    case 'B':
      SetMode(TargetMode::Backup);
      break;
    case 'K':
      SetMode(TargetMode::Overwrite);
      break;
    case 'S':
      SetMode(TargetMode::Skip);
      break;
    case 'W':
      SetFlag(Flag::WindowLayout, true);
      break;
    case 'Y':
      SetFlag(Flag::AnswerYes, true);
      break;
    case '0':
      // A silent run cannot ask: an unanswered prompt becomes a backup.
      SetFlag(Flag::NoOutput, true);
      // Prompt is 0, the mode an OptionSet starts with, so "/0" alone already gives Backup, while
      // "/K" before "/0" stays Overwrite. A "/P" after "/0" brings back both the prompt and the
      // output.
      if (ExistingTargetMode() == TargetMode::Prompt) SetMode(TargetMode::Backup);
      SetFlag(Flag::FitToDiskettes, false);
      break;
    case 'F':
      SetFlag(Flag::FitToDiskettes, true);
      SetFlag(Flag::NoOutput, false);
      break;
    case 'E':
      SetFlag(Flag::WholeTree, true);
      break;
    case 'L':
      // A dry run is there to be read; no later option turns it into a
      // real one.
      SetFlag(Flag::DryRun, true);
      SetFlag(Flag::NoOutput, false);
      break;
    case 'U':
      SetFlag(Flag::NewerOnly, true);
      break;
    case '?':
    case 'H':
      helpRequested_ = true;
      break;
    default:
      break;
  }
}

}  // namespace qv
