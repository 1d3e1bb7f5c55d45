#pragma once

namespace qv {

// What a pass over the file list, and the change of diskette after it, leave
// to the main flow.
enum class PassOutcome {
  AnotherPass,  // the next diskette is in: walk the list again
  RunOver,
};

}  // namespace qv
