#pragma once
// Deleting a file the way DOS does, with its attributes cleared first.

#include <string>

namespace qv {

class FileServices;
struct FileState;

// Deletes `path`. A read-only file has its attributes cleared first; when the
// delete then fails they are given back, so a file that stays is unchanged. A
// symbolic link is removed as the entry it is: what it leads to keeps its
// attributes. A failing delete raises its error.
void DeleteClearingAttributes(FileServices& files, const std::string& path);

// The same, only while `path` stands as `seen` says (FileServices::
// DeleteIfUnchanged); the attributes cleared for the delete are the one
// change allowed between the look and the delete. False, with the file as it
// was, when it is gone or differs.
bool DeleteUnchangedClearingAttributes(FileServices& files, const std::string& path,
                                       const FileState& seen);

}  // namespace qv
