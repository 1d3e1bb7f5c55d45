#pragma once
// Turning the source and target words into drive, directory and name.

#include <string>

namespace qv {

struct Run;

// How the resolution ended; the value is the run's exit code.
enum class ResolveResult {
  PathsOk = 0,
  SourcePathMissing = 1,
  TargetPathMissing = 2,
  ManyToOneFile = 3,
  OntoItself = 4,
};

ResolveResult ResolvePaths(Run& run);
// True when the path could be made the current directory of its drive. Never
// raises; the current directory of every drive is left as it was.
bool DirExists(Run& run, const std::string& path);

}  // namespace qv
