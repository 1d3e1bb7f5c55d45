#include "copy/files_made.h"

#include "platform/text/letter_case.h"
#include "run/run.h"

namespace qv {

void RememberMade(Run& run, FileHandle& written, const std::string& path) {
  if (const auto identity = written.Identity()) {
    run.FilesMade.insert(*identity);
  } else {
    RememberMadeName(run, path);
  }
}

// By name, case folded: where two names differ only in case, both count as
// made, which errs on the side of keeping files.
void RememberMadeName(Run& run, const std::string& path) {
  run.NamesMade.insert(FoldNameCase(path));
}

bool MadeByThisRun(Run& run, const std::string& path) {
  if (run.NamesMade.count(FoldNameCase(path)) != 0) return true;
  if (run.FilesMade.empty()) return false;
  const auto identity = run.files.Identity(path);
  return identity && run.FilesMade.count(*identity) != 0;
}

}  // namespace qv
