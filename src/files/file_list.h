#pragma once
// Reading the list of files a run copies, and the look-ups of single files
// the copy engine makes.

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

struct Run;

// Lists the files matching the source mask with a running count on screen,
// fills the list and the columns of the file lines, and returns the number
// found.
// Each entry is listed once, by its own host name. A name without wildcards
// lists one file: the one spelled exactly so, else the one that differs only
// in letter case; when several do and none is spelled exactly, the run ends
// with a message naming them (error 53).
size_t ReadFileNames(Run& run);

// The entries of `directory` (drive and directory, ending in "\") that the
// search attributes admit and whose names differ from `name` at most in
// letter case, as the host spells them, in the search's order.
std::vector<std::string> SpellingsOf(Run& run, const std::string& directory,
                                     const std::string& name, int attributes);

bool FileExists(Run& run, const std::string& name);
int64_t FileSize(Run& run, const std::string& name);

}  // namespace qv
