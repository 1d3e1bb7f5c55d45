#include "copy/remove_file.h"

#include "platform/fs/dos_error.h"
#include "platform/fs/file_services.h"

namespace qv {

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
    try {
      files.SetAttributes(path, before);
    } catch (const DosError&) {
      // The delete's error is the one worth reporting.
    }
    throw;
  }
}

}  // namespace qv
