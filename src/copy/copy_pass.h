#pragma once
// One pass over the file list: settle the target, show the line, copy or
// move, check, show the result and count it.

#include "run/pass_outcome.h"

namespace qv {

struct Run;

// AnotherPass when the next diskette is in and the list must be walked again.
PassOutcome CopyPass(Run& run);

}  // namespace qv
