#pragma once
// Errors are numbers: the trap shows the message and the number and ends the
// run with the number as exit code.

#include <string>

namespace qv {

struct Run;

// The message of an error number; "Unexpected error" for a number without one.
std::string ErrorText(int number);
[[noreturn]] void ErrorTrap(Run& run, int number);
// The same, with the error's own sentence on the message line first.
[[noreturn]] void ErrorTrap(Run& run, int number, const std::string& detail);

}  // namespace qv
