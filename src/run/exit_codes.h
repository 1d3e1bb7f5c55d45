#pragma once
// The program's exit codes beside 0 (a normal end), 1 to 4 (the path errors
// of start-up) and the error numbers of the trap (6 to 241). None of these
// is an error number.

namespace qv {

// The run ended, but some listed file was not done: a failed check, a file
// refused for lack of space, a stop by the user with files left, a file
// given up on.
inline constexpr int kExitFilesNotDone = 5;
// The command line could not be used; nothing was touched.
inline constexpr int kExitUnusableCommand = 8;

}  // namespace qv
