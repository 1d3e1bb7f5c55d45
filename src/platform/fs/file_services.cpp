/*
 * Fallbacks for file services that bring none of their own: two work through the other virtual
 * calls, and removing a directory is refused.
 */
#include "platform/fs/file_services.h"

#include "platform/fs/dos_error.h"
#include "platform/fs/listed_name.h"

namespace qv {

std::optional<std::string> FileServices::ExistingSpelling(const std::string& name) {
  try {
    GetAttributes(name);
  } catch (const DosError&) {
    return std::nullopt;
  }
  // The mark is tried first because a listed name may itself hold a backslash.
  if (const auto listed = SplitListedName(name)) return std::string(listed->name);
  const size_t slash = name.rfind('\\');
  if (slash != std::string::npos) return name.substr(slash + 1);
  return name.size() >= 2 && name[1] == ':' ? name.substr(2) : name;
}

bool FileServices::DeleteIfUnchanged(const std::string& name, const FileState& seen) {
  // An empty StateOf differs from `seen`, so a missing file gives false.
  if (StateOf(name) != seen) return false;
  DeleteFile(name);
  return true;
}

void FileServices::RemoveDirectory(const std::string& /*path*/) {
  throw DosError(err::kPermissionDenied);
}

}  // namespace qv
