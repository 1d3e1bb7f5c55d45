#pragma once
// Offering to create a missing target directory, one level per offer.

#include <string>

namespace qv {

struct Run;

// 0 when the directory is there afterwards, 1 when it is not.
int CreateTargetDir(Run& run, const std::string& path);

}  // namespace qv
