#pragma once
// The signals that end the program (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE
// when the reader of the output has gone, and the crashes that can be caught) are caught for the
// whole process, so that the program's last words run (a hidden temporary removed, the terminal
// given back) before the signal takes its course: the exit status still names it. A signal that was
// ignored when the program started stays ignored, as nohup and `trap '' INT` ask.

#include <signal.h>

namespace qv {

// Adds every ending signal to `set`, to block them while a handler's state
// changes.
void AddEndingSignals(sigset_t& set);

// Installs the handlers; later calls do nothing. Reads each signal's action
// first and leaves an ignored one alone.
void CatchEndingSignals();

// Words run by the handler, the last added first. Each must be
// async-signal-safe. At most four at a time; more are not added. Adding one
// that is there already does nothing.
void AddLastWords(void (*words)());
void RemoveLastWords(void (*words)());

// True when `signalNumber` was ignored when CatchEndingSignals first ran (or,
// before that, is ignored now).
bool IgnoredByCaller(int signalNumber);

}  // namespace qv
