#pragma once
// One pass over the file list: settle the target, show the line, copy or
// move, check, show the result and count it.

namespace qv {

struct Run;

// 0 when another pass must follow (the next diskette is in), -1 when the run
// is over.
int CopyPass(Run& run);

}  // namespace qv
