#pragma once
// A run that copies subfolders (/E) must not copy a tree into itself, nor a
// folder into a tree it lies in.

#include <string>

namespace qv {

struct Run;

// True when one of the two directory locations (drive, ":" and directory,
// as resolution forms them; the target need not exist yet) is the other or
// lies below it, by what the file services find at each level: a link or
// another spelling of a folder counts as that folder.
bool TreesOverlap(Run& run, const std::string& source, const std::string& target);

}  // namespace qv
