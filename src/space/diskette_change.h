#pragma once
// Between passes over diskettes: summary, compaction, the prompt and the
// target directory on the new diskette.

namespace qv {

struct Run;

// 0 when another pass follows, -1 when the run is over.
int NextDiskette(Run& run);

}  // namespace qv
