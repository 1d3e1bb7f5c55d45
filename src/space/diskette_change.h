#pragma once
// Between passes over diskettes: summary, compaction, the prompt and the
// target directory on the new diskette.

#include "run/pass_outcome.h"

namespace qv {

struct Run;

// AnotherPass when a new diskette is in; RunOver when nothing is left or the
// user pressed Escape.
PassOutcome NextDiskette(Run& run);

}  // namespace qv
