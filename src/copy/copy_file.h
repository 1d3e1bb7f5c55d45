#pragma once
// Moving one file's data: the block copy, the move by renaming, the check.

#include <functional>
#include <optional>
#include <string>

#include "copy/copy_outcome.h"
#include "platform/fs/file_services.h"

namespace qv {

struct Run;

// How the target gets its name. `decision` is the existing-target decision
// taken before the copy (GoOn when there was no target). `redecide` is asked
// again when an entry that the program sees appears at the target name while
// the file is copied: the new copy never takes the place of an entry that
// the decision did not let go.
struct TargetPlan {
  TargetDecision decision = TargetDecision::GoOn;
  std::function<TargetDecision()> redecide;
  // The decision was taken for an existing target. Where there was none, a
  // copy does not look again before it is written: a target that appears
  // meanwhile is found by the exclusive commit and decided on then. A rename
  // looks, and decides on such a target anew before anything is done.
  bool targetSeen = false;
};

// What a finished copy leaves for the move that deletes its source later:
// the source as the copy's open found it, the copy as it took its name
// (nothing where the file system tells none), and its length.
struct CopiedFile {
  std::optional<FileState> source;
  std::optional<FileIdentity> copy;
  int64_t length = 0;
};

// Copies `source` to `target` in blocks with progress and Escape. The copy is
// written under no name, or a hidden one, and takes the target's name only
// when its data, time and permissions are in; a replaced target stays whole
// under its name until then, and is deleted first only where there is no
// room for both. An Escape, a full disk or any error leaves no partial file.
// With `durable` the copy is on stable storage before it takes its name (a
// move deletes its source afterwards). Done, NoSpace, Aborted (Escape, or
// the answer A to a renewed question), Skipped (renewed decision, or /S and
// an entry the decision could not see), SourceChanged (the data ended short
// of the length the open found), SourceMissing or SameFile. `copied`, when
// given, learns what a move needs to delete the source safely.
CopyOutcome CopyOneFile(Run& run, const std::string& source, const std::string& target,
                        bool durable, const TargetPlan& plan, CopiedFile* copied = nullptr);

// Renames within one drive, with the same rules for what stands at the
// target name: Done, Skipped or Aborted as for a copy, or SourceMissing when
// another program removed the source since it was listed (an existing target
// then keeps its name). Nothing, with nothing moved, when source and target
// lie on different file systems or the source is a symbolic link: the caller
// copies instead.
std::optional<CopyOutcome> MoveByRename(Run& run, const std::string& source,
                                        const std::string& target, const TargetPlan& plan);

// Same length and the same final 1024 bytes.
bool VerifyCopy(Run& run, const std::string& source, const std::string& target);

}  // namespace qv
