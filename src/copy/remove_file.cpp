#include "copy/remove_file.h"

#include "platform/fs/dos_error.h"
#include "platform/fs/file_services.h"

namespace qv {
namespace {

// A file that stays is given back the attributes it had.
void RestoreAttributes(FileServices& files, const std::string& path, const FileAttributes& before) {
  try {
    files.SetAttributes(path, before);
  } catch (const DosError&) {
    // The delete's own answer is the one worth reporting.
  }
}

}  // namespace

void DeleteClearingAttributes(FileServices& files, const std::string& path) {
  // Clearing a link's attributes would change the file it leads to, which
  // stays.
  if (files.IsSymbolicLink(path)) {
    files.DeleteFile(path);
    return;
  }
  const FileAttributes before = files.GetAttributes(path);
  if ((before.dosBits & attr::kReadOnly) == 0) {
    files.DeleteFile(path);
    return;
  }
  files.SetAttributes(path, FileAttributes::Cleared());
  try {
    files.DeleteFile(path);
  } catch (const DosError&) {
    RestoreAttributes(files, path, before);
    throw;
  }
}

bool DeleteUnchangedClearingAttributes(FileServices& files, const std::string& path,
                                       const FileState& seen) {
  // The listing mostly tells already that the name is no link.
  if (!files.ListedAsNoLink(path) && files.IsSymbolicLink(path)) {
    return files.DeleteIfUnchanged(path, seen);
  }
  const FileAttributes before = files.GetAttributes(path);
  if ((before.dosBits & attr::kReadOnly) == 0) return files.DeleteIfUnchanged(path, seen);
  if (files.StateOf(path) != seen) return false;
  files.SetAttributes(path, FileAttributes::Cleared());
  FileState cleared = seen;
  if (const auto now = files.StateOf(path)) cleared.changed = now->changed;
  bool deleted = false;
  try {
    deleted = files.DeleteIfUnchanged(path, cleared);
  } catch (const DosError&) {
    RestoreAttributes(files, path, before);
    throw;
  }
  if (!deleted) RestoreAttributes(files, path, before);
  return deleted;
}

}  // namespace qv
