/*
 * Decides which files an update leaves alone. Modification times are compared as whole steps of
 * the target's file system. The walk over the list applies the per-file rule and takes each match
 * out of the totals.
 */
#include "copy/newer_only.h"

#include <algorithm>

#include "copy/existing_target.h"
#include "run/run.h"
#include "run/tree_path.h"

namespace qv {
namespace {

constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;

// From the file's metadata where the drive tells it, else from the file
// opened.
FileTime ModificationTime(Run& run, const std::string& name) {
  if (const auto state = run.files.StateOf(name)) return state->modified;
  std::unique_ptr<FileHandle> file = run.files.OpenRead(name);
  const FileTime time = file->GetTime();
  file->Close();
  return time;
}

// The time cut down to a whole number of steps (floor, also before 1970).
int64_t Steps(const FileTime& time, int64_t step) {
  const int64_t seconds = time.seconds;
  const int64_t nanoseconds = time.nanoseconds;
  if (step >= kNanosecondsPerSecond && step % kNanosecondsPerSecond == 0) {
    const int64_t stepSeconds = step / kNanosecondsPerSecond;
    // Division truncates toward zero, so a negative remainder takes one more off: with a 2 s step,
    // -3 gives -1 - 1 = -2.
    return seconds / stepSeconds - (seconds % stepSeconds < 0 ? 1 : 0);
  }
  // Below a second: steps of the nanoseconds within each second.
  const int64_t perSecond = std::max<int64_t>(kNanosecondsPerSecond / step, 1);
  // With a 100 ns step perSecond is 10,000,000, so 1 s and 250 ns become 10,000,002.
  return seconds * perSecond + nanoseconds / step;
}

}  // namespace

bool TargetIsUpToDate(Run& run, const std::string& source, const std::string& target) {
  try {
    // At least 1, since Steps divides by it.
    const int64_t step = std::max<int64_t>(run.files.TimeStep(target), 1);
    // Both times use the target's step: at 2 s, source 101 and target 100 both give 50, so the
    // target is up to date.
    return Steps(ModificationTime(run, target), step) >= Steps(ModificationTime(run, source), step);
  } catch (const DosError&) {
    return false;
  }
}

bool SkippedAsUpToDate(Run& run, const std::string& source, const std::string& target, bool found) {
  // The flags come first, so without /U, or with nothing found, no attributes or times are read.
  return run.options.IsNewerOnly() && found && !FolderAt(run, target) &&
         TargetEntryExists(run, target) && TargetIsUpToDate(run, source, target);
}

void CountOutUpToDate(Run& run) {
  if (!run.options.IsNewerOnly()) return;
  FileList& list = run.list;
  const std::string sourceFolder = SpelledDirectory(run.SourcePath);
  for (size_t index = 1; index <= list.FileCount(); ++index) {
    const std::string name(list.Name(index));
    bool found = false;
    const std::string target = TargetPathFor(run, name, found);
    if (!SkippedAsUpToDate(run, ListedPathIn(sourceFolder, name), target, found)) continue;
    list.BytesTotal -= list.CountedSize(index);
    list.CountOut(index);
  }
}

}  // namespace qv
