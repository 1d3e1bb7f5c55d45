#pragma once
// The check of what a rule lets go, for file services that settle it with
// their own calls (a diskette image) rather than in one host call.

#include <string>

#include "platform/fs/file_services.h"

namespace qv {

// Raises 58 or 70 when `rule` does not let the entry `name` go: for Nothing
// any entry, for WritableFile a read-only file (70) or anything that is not a
// normal file (58). Nothing when no entry holds the name.
void CheckReplaceRule(FileServices& files, const std::string& name, ReplaceRule rule);

}  // namespace qv
