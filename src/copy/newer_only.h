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

}  // namespace qv
