/*
 * Simulates first-fit packing: sizes rounded up to whole clusters are taken from a list of
 * free-space figures, one per diskette, which grows when a blank is needed.
 */
#include "copy/dry_run.h"

#include "run/run.h"
#include "space/space_check.h"

namespace qv {
namespace {

int64_t OnDiskette(int64_t length) {
  // Rounds up: 513 gives 1024 / 512 * 512 = 1024, while 0 stays 0.
  return (length + kDisketteCluster - 1) / kDisketteCluster * kDisketteCluster;
}

}  // namespace

std::vector<int> PlanDiskettes(Run& run, const std::vector<bool>& written) {
  const FileList& list = run.list;
  std::vector<int> diskette(list.FileCount() + 1, 0);
  std::vector<int64_t> room = {
      static_cast<int64_t>(DriveFreeBytes(run, SpelledLocation(run.TargetPath)))};
  for (size_t index = 1; index <= list.FileCount(); ++index) {
    if (!written[index]) continue;
    const int64_t length = OnDiskette(list.CountedSize(index));
    size_t d = 0;
    while (d < room.size() && room[d] < length) ++d;
    // No diskette so far has room, so d already indexes the blank pushed here.
    if (d == room.size()) {
      if (length > kBlankDisketteFree) continue;  // fits on no diskette
      room.push_back(kBlankDisketteFree);
    }
    room[d] -= length;
    diskette[index] = static_cast<int>(d + 1);
  }
  return diskette;
}

}  // namespace qv
