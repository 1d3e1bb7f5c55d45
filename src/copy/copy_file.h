#pragma once
// Moving one file's data: the block copy, the move by renaming, the check.

#include <optional>
#include <string>

#include "copy/copy_outcome.h"

namespace qv {

struct Run;

// Copies `source` to `target` in blocks with progress and Escape. With
// `durable` the copy is on stable storage before this returns (a move deletes
// its source afterwards).
CopyOutcome CopyOneFile(Run& run, const std::string& source, const std::string& target,
                        bool durable);

// Renames within one drive: Done, or SourceMissing when another program
// removed the source since it was listed (an existing target then keeps its
// name). Nothing, with nothing moved, when source and target lie on
// different file systems or the source is a symbolic link: the caller copies
// instead.
std::optional<CopyOutcome> MoveByRename(Run& run, const std::string& source,
                                        const std::string& target);

// Same length and the same final 1024 bytes.
bool VerifyCopy(Run& run, const std::string& source, const std::string& target);

}  // namespace qv
