#pragma once
// The entries the source mask matches that a run does not copy: folders
// and hidden files. They are not listed, so the run says how many there are.

#include <cstdint>

namespace qv {

struct Run;

struct LeftOut {
  int64_t folders = 0;  // hidden ones included
  int64_t hiddenFiles = 0;
  bool Any() const { return folders > 0 || hiddenFiles > 0; }
};

// Counts what the source mask matches in the source folder beside the files
// listed. `foldersCopied`: a run that walked the tree (ListSubfolders)
// leaves out the folders the walk did (hidden ones, links, ...) and the
// hidden files below the source folder too.
LeftOut CountLeftOut(Run& run, bool foldersCopied = false);

// One message line, such as "2 folder(s) and 1 hidden file(s) not copied";
// nothing when there is nothing to tell, or with /0.
void ShowLeftOut(Run& run, const LeftOut& leftOut);

}  // namespace qv
