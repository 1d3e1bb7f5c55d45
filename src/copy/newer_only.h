#pragma once
// Updates only (/U): a file goes where its target is missing or older.

#include <string>

namespace qv {

struct Run;

// True when the existing `target` is as new as `source` or newer, their
// modification times compared in the step the target's file system keeps
// them in (a copy onto FAT is up to two seconds older than its source, and
// is up to date all the same). False when either time cannot be read: the
// existing-target rules then decide.
bool TargetIsUpToDate(Run& run, const std::string& source, const std::string& target);
// The one rule by which /U leaves a file as it is: /U is on, a file stands
// at `target` (`found`, as TargetPathFor tells it; no folder) and it is up
// to date. The copy pass and the space check both ask it.
bool SkippedAsUpToDate(Run& run, const std::string& source, const std::string& target, bool found);
// Before the space check: the files /U will leave as they are come out of
// the byte totals (they stay listed, and their lines say "Skipped"), so an
// update onto a nearly full drive asks about the room only what it copies
// needs.
void CountOutUpToDate(Run& run);

}  // namespace qv
