#include "copy/move_source.h"

#include "copy/remove_file.h"
#include "platform/fs/dos_error.h"
#include "platform/fs/file_services.h"

namespace qv {
namespace {

// The copy is the file this run wrote under the target name: by identity
// where the file system tells one, else by its length.
bool CopyInPlace(FileServices& files, const MovedFile& moved) {
  if (moved.copied.copy) return files.Identity(moved.target) == moved.copied.copy;
  try {
    return files.Exists(moved.target) && files.FileSize(moved.target) == moved.copied.length;
  } catch (const DosError&) {
    return false;
  }
}

}  // namespace

bool SourceAsCopied(FileServices& files, const MovedFile& moved) {
  if (!moved.copied.source) return true;
  const auto now = files.StateOf(moved.source);
  return !now || *now == *moved.copied.source;
}

SourceFate DeleteMovedSource(FileServices& files, const MovedFile& moved) {
  if (!CopyInPlace(files, moved)) return SourceFate::CopyGone;
  try {
    if (!moved.copied.source) {
      DeleteClearingAttributes(files, moved.source);
      return SourceFate::Deleted;
    }
    if (DeleteUnchangedClearingAttributes(files, moved.source, *moved.copied.source)) {
      return SourceFate::Deleted;
    }
  } catch (const DosError& error) {
    // Another program removed it meanwhile: the file is where the move was
    // to take it, and nowhere else.
    if (error.number() != err::kFileNotFound) throw;
    return SourceFate::Deleted;
  }
  return files.StateOf(moved.source) ? SourceFate::Changed : SourceFate::Deleted;
}

const char* WhySourceKept(SourceFate fate) {
  switch (fate) {
    case SourceFate::Changed:
      return " changed after its copy began";
    case SourceFate::CopyGone:
      return ": its copy is gone from the target";
    case SourceFate::Deleted:
      break;
  }
  return "";
}

std::string DeleteOrSayWhyKept(FileServices& files, const MovedFile& moved) {
  try {
    return WhySourceKept(DeleteMovedSource(files, moved));
  } catch (const DosError&) {
    return " could not be deleted";
  }
}

}  // namespace qv
