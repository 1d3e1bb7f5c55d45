#pragma once
// What to do when a target file exists: replace, skip, back up, or ask.

#include <string>

#include "copy/copy_outcome.h"

namespace qv {

struct Run;

// The decision for the existing target `name` (the file name part): GoOn
// (keep it as a backup), ReplaceTarget, SkipFile, StopRun or KeepOwnTarget.
// Deletes nothing: a replaced target gives way only to the complete copy.
TargetDecision AskOnExisting(Run& run, const std::string& name);
TargetDecision AskWhatNext(Run& run, const std::string& name);
// Gives the existing file `path` its backup name (extension BAK) and returns
// that name. `source` is the file about to take its place; the backup never
// deletes it.
std::string MakeBackup(Run& run, const std::string& path, const std::string& source);
// The backup name the rule gives: extension replaced by BAK, or ".BAK" added.
std::string BackupName(const std::string& path);

}  // namespace qv
