#include "copy/files_made.h"

#include "platform/text/letter_case.h"
#include "run/run.h"

namespace qv {

void RememberMade(Run& run, FileHandle& written, const std::string& path) {
  if (const auto identity = written.Identity()) {
    run.FilesMade.Insert(*identity);
  } else {
    RememberMadeName(run, path);
  }
}

// By name, case folded: where two names differ only in case, both count as
// made, which errs on the side of keeping files.
void RememberMadeName(Run& run, const std::string& path) {
  run.NamesMade.Add(FoldNameCase(path));
}

bool MadeByThisRun(Run& run, const std::string& path) {
  if (run.NamesMade.Holds(FoldNameCase(path))) return true;
  if (run.FilesMade.Empty()) return false;
  const auto identity = run.files.Identity(path);
  return identity && run.FilesMade.Contains(*identity);
}

}  // namespace qv
