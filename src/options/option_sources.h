#pragma once
// Options from QV_OPT, then options and the two path words from the command
// line.

namespace qv {

struct Run;

void ReadEnvironmentOptions(Run& run);
void ReadCommandLine(Run& run);

}  // namespace qv
