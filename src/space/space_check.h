#pragma once
// The free-space check before copying, and fitting the list to diskettes.

#include <cstdint>
#include <string>

namespace qv {

struct Run;

inline constexpr int64_t DisketteCapacity = 1474560;  // 1,440 x 1,024

// True to go on, false when the user declined.
bool CheckSpaceAndFit(Run& run);
// Largest file first (equal sizes keep their order); files that can never fit
// on one diskette are dropped.
void FitToDiskettes(Run& run);
// Free bytes for the target: asked of the file system holding the directory.
uint64_t DriveFreeBytes(Run& run, const std::string& path);
// Free bytes in the target folder `directory` for a file of `length`: the
// pass's estimate where it leaves room for the file, else the drive's answer.
uint64_t FreeBytesForFile(Run& run, const std::string& directory, int64_t length);

}  // namespace qv
