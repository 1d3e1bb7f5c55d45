#include "files/nested_trees.h"

#include <vector>

#include "platform/fs/directory_text.h"
#include "run/run.h"

namespace qv {
namespace {

// The location made absolute, "." and ".." taken away as DOS does (".." at
// the root stays there), then it and every folder above it, the root last.
std::vector<std::string> Lineage(Run& run, const std::string& location) {
  const std::string drive = location.substr(0, 2);
  std::string rest = location.substr(2);
  if (rest.empty() || rest.front() != '\\') {
    const std::string current = run.files.CurrentDirectory(drive).substr(2);
    rest = current + (current.back() == '\\' ? "" : "\\") + rest;
  }
  std::vector<std::string> parts;
  ApplyPathParts(parts, rest, '\\');
  std::vector<std::string> lineage;
  for (size_t depth = parts.size() + 1; depth-- > 0;) {
    std::string path = drive + "\\";
    for (size_t k = 0; k < depth; ++k) path += (k == 0 ? "" : "\\") + parts[k];
    lineage.push_back(path);
  }
  return lineage;
}

// By the names of the folders above `inner`, and by the folders that really
// hold each of them (a path through a link names other folders than those).
// Once a run, so asking every level costs nothing that counts.
bool LiesIn(Run& run, const std::string& inner, const std::string& outer) {
  for (const std::string& level : Lineage(run, inner)) {
    if (run.files.SameEntry(level, outer) || run.files.FolderLiesIn(level, outer)) return true;
  }
  return false;
}

}  // namespace

bool TreesOverlap(Run& run, const std::string& source, const std::string& target) {
  try {
    return LiesIn(run, target, source) || LiesIn(run, source, target);
  } catch (const DosError&) {
    return false;  // a drive that cannot be asked: resolution meets it
  }
}

}  // namespace qv
