#pragma once
// The one way out of a run: the help screen or the closing lines, then the
// end with the exit code.

#include <string>
#include <string_view>

namespace qv {

struct Run;

[[noreturn]] void ExitProgram(Run& run);
// The digits with a "," between every group of three, counted from the right.
std::string FormatThousands(std::string_view digits);

}  // namespace qv
