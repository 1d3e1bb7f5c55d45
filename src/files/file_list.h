#pragma once
// The files a run copies: names as the directory search gave them, their
// sizes when listed, and the screen columns of the file lines.

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

struct Run;

struct FileList {
  // Entry i (from 1) is FileNames[i - 1] with FileSizes[i - 1]: the bare
  // name as the directory search gave it, and its length when listed. The
  // copy loop empties the name of an entry it has dealt with.
  std::vector<std::string> FileNames;
  std::vector<int64_t> FileSizes;
  int64_t BytesTotal = 0;
  // The columns of the file lines in the run's layout, and the most
  // characters a line shows of the source and of the target path.
  int ArrowColumn = 0;
  int ResultColumn = 0;
  int SourceWidth = 0;
  int TargetWidth = 0;

  size_t FileCount() const { return FileNames.size(); }
  void Add(std::string name, int64_t size);
  // Marks entry `index` (from 1) as dealt with: empty name, size 0.
  void MarkDone(size_t index);
};

// The widest text a plain file line shows at ResultColumn: "No space", and
// "Check failed" when copies are checked (/V).
int WidestResult(bool verify);

// Lists the files matching the source mask with a running count on screen,
// fills the list and the columns, and returns the number found. The arrow
// comes after the longest source path listed and the result after the
// longest target path, no earlier than where paths with names of 12
// characters would put them; where that passes the edge of the screen (or
// of the window's list), the paths get widths that fit and are shown
// shortened.
// Each entry is listed once, by its own host name. A name without wildcards
// lists one file: the one spelled exactly so, else the one that differs only
// in letter case; when several do and none is spelled exactly, the run ends
// with a message naming them (error 53).
size_t ReadFileNames(Run& run);

// The entries of `directory` (drive and directory, ending in "\") that the
// search attributes admit and whose names differ from `name` at most in
// letter case, as the host spells them, in the search's order.
std::vector<std::string> SpellingsOf(Run& run, const std::string& directory,
                                     const std::string& name, int attributes);

bool FileExists(Run& run, const std::string& name);
int64_t FileSize(Run& run, const std::string& name);

}  // namespace qv
