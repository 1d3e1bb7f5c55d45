#pragma once
// What to do when a target file exists: replace, skip, back up, or ask.

#include <optional>
#include <string>

#include "copy/copy_outcome.h"

namespace qv {

struct Run;

// The decision for the existing target `name` (the file name part): GoOn
// (keep it as a backup), ReplaceTarget, SkipFile, StopRun, KeepOwnTarget or
// NoBackupName.
// Deletes nothing: a replaced target gives way only to the complete copy.
// `target` is the target's full name as TargetPathFor gives it.
TargetDecision AskOnExisting(Run& run, const std::string& name, const std::string& target);
TargetDecision AskWhatNext(Run& run, const std::string& target);
// The target of the listed name `name`: the target folder, and the name
// given on the command line or else the listed one, in the spelling of the
// entry that already stands there (looked up once; every later call takes
// it as spelled), else as given. `found` tells whether any entry stands
// there.
std::string TargetPathFor(Run& run, const std::string& name, bool& found);
// True when an entry the user may lose stands at `target`: what FileExists
// sees, and a hidden file too (on Linux a name that starts with a dot) or a
// system file (on a diskette), which is asked about or settled like any
// other, never replaced unasked.
// Never raises.
bool TargetEntryExists(Run& run, const std::string& target);
// True when a folder stands at `path`. Never raises.
bool FolderAt(Run& run, const std::string& path);
// The name the backup of `path` gets: the rule's name, else the whole name
// plus ".BAK" where the rule's name would lose contents (it is `path` itself
// or `source`, when given) or holds a file this run made. Nothing when that
// too is a file of this run: no backup may delete one.
std::optional<std::string> BackupNameFor(Run& run, const std::string& path,
                                         const std::string& source);
// Gives the existing file `path` its backup name (BackupNameFor) and returns
// that name; an older backup left by an earlier run is deleted first. Raises
// 58 when there is no name to give. `source` is the file about to take its
// place; the backup never deletes it.
std::string MakeBackup(Run& run, const std::string& path, const std::string& source);
// The backup name the rule gives: extension replaced by BAK, or ".BAK" added.
std::string BackupName(const std::string& path);

}  // namespace qv
