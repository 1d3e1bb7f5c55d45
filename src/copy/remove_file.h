#pragma once
// Deleting a file the way DOS does, with its attributes cleared first.

#include <string>

namespace qv {

class FileServices;

// Deletes `path`. A read-only file has its attributes cleared first; when the
// delete then fails they are given back, so a file that stays is unchanged. A
// symbolic link is removed as the entry it is: what it leads to keeps its
// attributes. A failing delete raises its error.
void DeleteClearingAttributes(FileServices& files, const std::string& path);

}  // namespace qv
