#pragma once
// The program from start to exit.

#include <string>

#include "platform/platform.h"

namespace qv {

struct Run;

// Runs the whole program on the platform; returns the process exit code.
int RunProgram(Platform& platform);

void Startup(Run& run);
void ShowBanner(Run& run);
// The first banner line alone, as --version shows it.
void ShowBannerLine(Run& run);
std::string FindProgramFileName(Run& run);
// True when the program must stop at the Windows warning.
bool WindowsCheck(Run& run);

}  // namespace qv
