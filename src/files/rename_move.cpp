/*
 * Compares drive letters first, then the devices in both folders' identities; a folder that yields
 * no identity makes the answer false.
 */
#include "files/rename_move.h"

#include "run/path_parts.h"
#include "run/run.h"

namespace qv {

bool MovesByRename(Run& run) {
  if (!run.options.IsMove() || run.SourcePath.Drive != run.TargetPath.Drive) return false;
  const auto source = run.files.Identity(SpelledLocation(run.SourcePath));
  const auto target = run.files.Identity(SpelledLocation(run.TargetPath));
  return source && target && source->device == target->device;
}

}  // namespace qv
