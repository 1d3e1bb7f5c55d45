#include "options/option_sources.h"

#include "options/word_split.h"
#include "run/run.h"
#include "screen/message_line.h"

namespace qv {
namespace {

void ReportUnknown(Run& run, const std::string& word) {
  ShowMessage(run, "Unknown option  " + word);
}

}  // namespace

void ReadEnvironmentOptions(Run& run) {
  for (const std::string& word : SplitWords(run.io.process.GetEnv("QV_OPT"))) {
    if (OptionSet::IsOptionWord(word)) {
      run.options.ApplyOption(word);
    } else {
      ReportUnknown(run, word);
    }
  }
}

void ReadCommandLine(Run& run) {
  for (const std::string& word : SplitWords(run.io.process.CommandTail())) {
    if (OptionSet::IsOptionWord(word)) {
      run.options.ApplyOption(word);
    } else if (run.SourceArgument.empty()) {
      run.SourceArgument = word;
    } else if (run.TargetArgument.empty()) {
      run.TargetArgument = word;
    } else {
      ReportUnknown(run, word);
    }
  }
}

}  // namespace qv
