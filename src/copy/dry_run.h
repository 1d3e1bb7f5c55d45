#pragma once
// A dry run (/L): what each file would meet, worked out without touching
// anything.

#include <cstdint>
#include <vector>

namespace qv {

struct Run;

// The free bytes of a blank 1.44 MB diskette, where a dry run fitting to
// diskettes puts what the drive's present medium cannot take, and the
// cluster that each file's length is rounded up to there.
inline constexpr int64_t kBlankDisketteFree = 1'457'664;
inline constexpr int64_t kDisketteCluster = 512;

// For each entry of the list (from 1; element 0 unused), the diskette it
// would go on with /F: first fit in list order, the first diskette with the
// target's free space now, every later one blank. Entries that would not be
// written (`written` false: skipped, asked about), and files that fit on no
// diskette, get 0.
std::vector<int> PlanDiskettes(Run& run, const std::vector<bool>& written);

}  // namespace qv
