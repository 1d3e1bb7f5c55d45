#pragma once
// The record of the files this run wrote. Two source names that differ only
// in letter case can lead to one target; the second must not replace what the
// first left there, and no backup may delete it.

#include <string>

namespace qv {

struct Run;
class FileHandle;

// Records the file open in `written` (a finished copy to `path`).
void RememberMade(Run& run, FileHandle& written, const std::string& path);
// Records the name `path` (a source renamed there, a backup of a file the
// run wrote); asks the file system nothing.
void RememberMadeName(Run& run, const std::string& path);
// True when the file at `path` is one this run wrote. Never raises.
bool MadeByThisRun(Run& run, const std::string& path);

}  // namespace qv
