#pragma once
// Where the parts of a file line stand: the source path, the arrow, the
// target path and the result.

namespace qv {

struct Run;

// The widest text a plain file line shows at ResultColumn: "No space",
// "Check failed" when copies are checked (/V), "Would copy" or "Diskette 12"
// in a dry run (/L).
int WidestResult(bool verify, bool dryRun = false);

// Sets `run.columns` from the paths and the names listed. The arrow comes
// after the longest source path listed and the result after the longest
// target path, no earlier than where paths with names of 12 characters would
// put them; where that passes the edge of the screen (or of the window's
// list), the paths get widths that fit and are shown shortened.
void SetFileLineColumns(Run& run);

}  // namespace qv
