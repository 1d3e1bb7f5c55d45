#pragma once
// Whether a run moves its files by renaming them within one file system.

namespace qv {

struct Run;

// True for a move onto the source's own drive whose source and target
// folders lie on one file system: every file is then renamed, and no byte
// is written. A file that the rename cannot take after all (a link, or a
// folder that is another mount of the same file system) is copied, and
// meets a full disk as a file on its own.
bool MovesByRename(Run& run);

}  // namespace qv
