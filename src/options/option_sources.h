#pragma once
// Options from QV_OPT, then options and the two path words from the command
// line.

namespace qv {

struct Run;

void ReadEnvironmentOptions(Run& run);
// Reads every argument: Linux path words become DOS paths of their drive;
// the rest is split by the DOS rules. Words that cannot be used are kept in
// `run.unusable`; "--help" asks for help.
void ReadCommandLine(Run& run);
// True when the arguments ask for the version line only ("--version").
bool VersionAsked(Run& run);
// Shows what `run.unusable` holds, with a hint for each kind. False when it
// holds nothing.
bool ReportUnusableWords(Run& run);

}  // namespace qv
