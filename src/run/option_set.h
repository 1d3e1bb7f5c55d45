#pragma once
// The option flags in one 16-bit integer, plus the separate help flag.

#include <cstdint>
#include <string_view>

namespace qv {

// Existing-target behaviour, bits 2 and 3 of the option set.
enum class TargetMode : int { Prompt = 0, Backup = 1, Overwrite = 2, Skip = 3 };

enum class Flag : uint16_t {
  Verify = 1 << 0,
  Move = 1 << 1,
  WindowLayout = 1 << 4,
  NoOutput = 1 << 5,
  FitToDiskettes = 1 << 6,
  AnswerYes = 1 << 7,
  // Beyond the DOS set: the source folder's subfolders too (E), a dry run
  // that only tells what would happen (L), new or newer sources only (U).
  WholeTree = 1 << 8,
  DryRun = 1 << 9,
  NewerOnly = 1 << 10,
};

// The letters in the order the program lists them.
inline constexpr std::string_view kOptionLetters = "YFMVSPBKW0?H";
// Letters added for today's users. They make an option only standing alone
// ("/E", "-u"), so that a word such as "/usb" or "-links", which never was
// an option, is read as it always was.
inline constexpr std::string_view kAddedOptionLetters = "ELU";

class OptionSet {
 public:
  static bool IsOptionWord(std::string_view word);
  // A word of option letters only, the dry run's among them, glued together
  // ("/ML", "-vl"): read the old way it would be a real run, so it is no
  // option to apply but a word to write apart.
  static bool GluesTheDryRun(std::string_view word);
  // Applies one option word: only its second character counts.
  void ApplyOption(std::string_view word);
  // Switches one flag without the cancelling rules.
  void SetFlag(Flag flag, bool on);

  bool IsVerify() const { return Has(Flag::Verify); }
  bool IsMove() const { return Has(Flag::Move); }
  bool IsWindowLayout() const { return Has(Flag::WindowLayout); }
  bool IsNoOutput() const { return Has(Flag::NoOutput); }
  bool IsFitToDiskettes() const { return Has(Flag::FitToDiskettes); }
  bool IsAnswerYes() const { return Has(Flag::AnswerYes); }
  bool IsWholeTree() const { return Has(Flag::WholeTree); }
  bool IsDryRun() const { return Has(Flag::DryRun); }
  bool IsNewerOnly() const { return Has(Flag::NewerOnly); }
  TargetMode ExistingTargetMode() const { return static_cast<TargetMode>((bits_ >> 2) & 3); }
  bool HelpRequested() const { return helpRequested_; }
  void RequestHelp() { helpRequested_ = true; }
  uint16_t Bits() const { return bits_; }

 private:
  bool Has(Flag flag) const { return (bits_ & static_cast<uint16_t>(flag)) != 0; }
  void SetMode(TargetMode mode);

  uint16_t bits_ = 0;
  bool helpRequested_ = false;
};

}  // namespace qv
