#include "options/option_sources.h"

#include <algorithm>

#include "options/path_words.h"
#include "options/word_split.h"
#include "run/run.h"
#include "screen/message_line.h"

namespace qv {
namespace {

void ReportUnknown(Run& run, const std::string& word) {
  ShowMessage(run, "Unknown option  " + word);
}

// The first two names are the source and the target. A later word written
// as an option is reported and left, as it always was; any other later name
// is kept, to stop the run.
void TakeName(Run& run, const std::string& word, const std::string& asTyped) {
  const bool optionShaped = word == asTyped && (word.front() == '/' || word.front() == '-');
  if (run.SourceArgument.empty()) {
    run.SourceArgument = word;
  } else if (run.TargetArgument.empty()) {
    run.TargetArgument = word;
  } else if (optionShaped) {
    ReportUnknown(run, word);
  } else {
    run.unusable.notTaken.push_back(asTyped);
  }
}

// A word that would be applied as an option, or reported and passed over,
// while it asks for a dry run among other letters: the run must not go on
// for real.
bool DryRunLost(const Run& run, const std::string& word) {
  if (!OptionSet::GluesTheDryRun(word)) return false;
  return OptionSet::IsOptionWord(word) ||
         (!run.SourceArgument.empty() && !run.TargetArgument.empty());
}

void TakeDosWords(Run& run, std::vector<std::string>& arguments) {
  for (const std::string& word : SplitWords(CommandTailOf(arguments))) {
    if (DryRunLost(run, word)) {
      run.unusable.gluedDryRun.push_back(word);
    } else if (OptionSet::IsOptionWord(word)) {
      run.options.ApplyOption(word);
    } else {
      TakeName(run, word, word);
    }
  }
  arguments.clear();
}

std::string WithHome(Run& run, const std::string& argument) {
  if (argument.rfind("~/", 0) != 0) return argument;
  const std::string home = run.io.process.GetEnv("HOME");
  return home.empty() ? argument : home + argument.substr(1);
}

void TakePathWord(Run& run, const std::string& argument) {
  const std::string dosPath = run.files.DosPathOfHost(WithHome(run, argument));
  if (dosPath.empty()) {
    run.unusable.offDrive.push_back(argument);
  } else {
    TakeName(run, dosPath, argument);
  }
}

// The words, blank-separated, as many as fit in `room` characters; the rest
// counted.
std::string WordList(const std::vector<std::string>& words, size_t room) {
  std::string text;
  size_t shown = 0;
  for (; shown < words.size(); ++shown) {
    const std::string next = (text.empty() ? "" : " ") + words[shown];
    if (shown > 0 && text.size() + next.size() > room) break;
    text += next;
  }
  if (shown < words.size()) text += " (and " + std::to_string(words.size() - shown) + " more)";
  return text;
}

}  // namespace

void ReadEnvironmentOptions(Run& run) {
  for (const std::string& word : SplitWords(run.io.process.GetEnv("QV_OPT"))) {
    if (OptionSet::GluesTheDryRun(word)) {
      run.unusable.gluedDryRun.push_back(word);
    } else if (OptionSet::IsOptionWord(word)) {
      run.options.ApplyOption(word);
    } else {
      ReportUnknown(run, word);
    }
  }
}

void ReadCommandLine(Run& run) {
  const auto entryAt = [&run](const std::string& path) {
    return run.files.HostEntryAt(WithHome(run, path));
  };
  // Consecutive DOS arguments are split as one command tail, so quotes and
  // blanks group words exactly as they always did.
  std::vector<std::string> dosArguments;
  for (const std::string& argument : run.io.process.Arguments()) {
    if (argument == "--help") {
      run.options.RequestHelp();
      run.LongHelp = true;
      continue;
    }
    switch (ReadArgument(argument, entryAt)) {
      case ArgumentReading::DosWords:
        dosArguments.push_back(argument);
        break;
      case ArgumentReading::HostPath:
        TakeDosWords(run, dosArguments);
        TakePathWord(run, argument);
        break;
      case ArgumentReading::Unclear:
        TakeDosWords(run, dosArguments);
        run.unusable.unclear.push_back(argument);
        break;
    }
  }
  TakeDosWords(run, dosArguments);
}

bool VersionAsked(Run& run) {
  const std::vector<std::string> arguments = run.io.process.Arguments();
  return std::find(arguments.begin(), arguments.end(), "--version") != arguments.end();
}

bool ReportUnusableWords(Run& run) {
  const UnusableWords& unusable = run.unusable;
  if (!unusable.Any()) return false;
  constexpr size_t kRoom = 40;
  if (!unusable.notTaken.empty()) {
    // A mistyped option took the place of a name: that is the word to mend,
    // not the quoting.
    bool mistyped = false;
    for (const std::string* name : {&run.SourceArgument, &run.TargetArgument}) {
      if (name->empty() || (name->front() != '/' && name->front() != '-')) continue;
      ReportUnknown(run, *name);
      mistyped = true;
    }
    ShowMessage(run,
                "More names than a source and a target: " + WordList(unusable.notTaken, kRoom));
    ShowMessage(
        run, mistyped ? std::string("Nothing was copied.")
                      : "Nothing was copied. Quote masks: " + run.ProgramFileName + " '*.JPG' a:");
  }
  for (const std::string& word : unusable.unclear) {
    ShowPathMessage(run, "No such path, and not plainly options:  ", word);
  }
  if (!unusable.unclear.empty()) {
    ShowMessage(run, "Write options apart (/V /M) or give a path that exists");
  }
  for (const std::string& word : unusable.gluedDryRun) {
    ShowMessage(run, "The dry run glued to other letters:  " + word);
  }
  if (!unusable.gluedDryRun.empty()) {
    ShowMessage(run, "Nothing was done. Write each option apart (/M /L)");
  }
  for (const std::string& word : unusable.offDrive) {
    ShowPathMessage(run, "No drive in QV_DRIVES holds  ", word);
  }
  return true;
}

}  // namespace qv
