#pragma once
// Progress bars and the summary of counts.

#include <cstdint>

namespace qv {

struct Run;

inline constexpr int ProgressBarWidth = 60;

// `size` >= 0: the current file's length and `done` its bytes copied so far;
// `size` == -1: no current file, only the total bar is brought up to date.
void ShowProgress(Run& run, int64_t done, int64_t size);
// At a change of diskette the entries still listed go on to the next one:
// `carriedOver` leaves them out of the files not done, and counts the skips
// of the pass just ended. Without it the counts are those of the whole run.
void ShowSummary(Run& run, bool carriedOver = false);

}  // namespace qv
