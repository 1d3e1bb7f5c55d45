/*
 * Judges an entry by its attributes alone and changes nothing; a plain return means the name may
 * be taken.
 */
#include "platform/fs/replace_rule.h"

#include "platform/fs/dos_error.h"

namespace qv {

void CheckReplaceRule(FileServices& files, const std::string& name, ReplaceRule rule) {
  FileAttributes attributes;
  try {
    attributes = files.GetAttributes(name);
  } catch (const DosError& error) {
    // Only file-not-found means a free name.
    if (error.number() == err::kFileNotFound) return;
    throw;
  }
  switch (rule) {
    case ReplaceRule::Nothing:
      throw DosError(err::kFileExists);
    case ReplaceRule::WritableFile:
      // Tested before read-only, so a read-only directory raises 58.
      if (attributes.dosBits & (attr::kDirectory | attr::kSystem)) throw DosError(err::kFileExists);
      if (attributes.dosBits & attr::kReadOnly) throw DosError(err::kPermissionDenied);
      return;
    case ReplaceRule::AnyFile:
      return;
  }
}

}  // namespace qv
