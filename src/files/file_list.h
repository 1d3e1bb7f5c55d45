#pragma once
// The files a run copies: names as the directory search gave them, their
// sizes when listed, and the screen columns of the file lines.

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

struct Run;

struct FileEntry {
  std::string name;  // empty once the copy loop has dealt with it
  int64_t size = 0;
};

struct FileList {
  std::vector<FileEntry> entries;  // entries[0] is entry 1
  int64_t BytesTotal = 0;
  int ArrowColumn = 0;
  int ResultColumn = 0;

  size_t FileCount() const { return entries.size(); }
  FileEntry& Entry(size_t index) { return entries[index - 1]; }
  // Removes entry `index` (1-based); later entries move down one place.
  void RemoveFileEntry(size_t index);
};

// Lists the files matching the source mask with a running count on screen,
// fills the list and the columns, and returns the number found.
size_t ReadFileNames(Run& run);

bool FileExists(Run& run, const std::string& name);
int64_t FileSize(Run& run, const std::string& name);

}  // namespace qv
