#pragma once
// The source of a move that copies goes only while it is still the file that
// was copied, as the copy's open found it, and the copy still stands under
// its target name. A source that another program rewrote, grew, shrank or
// replaced (an editor saves by rename) since the open keeps its new
// contents; a source whose copy was removed from the target stays too.

#include <string>

#include "copy/copy_file.h"

namespace qv {

class FileServices;

struct MovedFile {
  std::string source;
  std::string target;
  CopiedFile copied;
  std::string shownName;  // the entry's name, for a message
};

enum class SourceFate {
  Deleted,   // gone: deleted now, or removed by another program already
  Changed,   // no longer the file that was copied; it stays
  CopyGone,  // the copy no longer stands under its name; the source stays
};

// Right after the copy: whether the source still stands as the copy's open
// found it (or is gone, which loses nothing). Never raises.
bool SourceAsCopied(FileServices& files, const MovedFile& moved);

// Deletes the source when both checks hold, its attributes cleared first.
// Raises the delete's error, with the source kept.
SourceFate DeleteMovedSource(FileServices& files, const MovedFile& moved);

// The reason a fate other than Deleted gives, for " kept: NAME" + reason.
const char* WhySourceKept(SourceFate fate);

// Deletes the source as DeleteMovedSource does; the reason it stays, a
// refused delete among them, or nothing when it is gone.
std::string DeleteOrSayWhyKept(FileServices& files, const MovedFile& moved);

}  // namespace qv
