#pragma once
// A directory search: the entries of one host directory that match a DOS
// mask and an attribute mask, read at once and handed out one by one.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The DOS bits an entry of this name and host mode shows: directory, hidden
// (the name begins with "."), system (neither a regular file nor a
// directory) and read-only (the owner may not write).
int AttributeBitsOf(std::string_view name, mode_t mode);

// The entries of `hostDirectory` that match `mask` and whose directory,
// hidden and system bits all lie within `attributes`, never "." or "..",
// ordered by name ignoring case (ties by bytes). Symbolic links are followed;
// one that leads nowhere is a system entry. A directory that does not exist
// gives none; other failures raise. Each regular file comes with its length.
struct FoundEntry {
  std::string name;
  int64_t length;  // a regular file's; 0 for anything else
};

std::vector<FoundEntry> MatchingEntries(const std::string& hostDirectory, std::string_view mask,
                                        int attributes);

class DirectorySearch {
 public:
  // Starts over with these names and returns the first (empty when none).
  std::string Start(std::vector<FoundEntry> entries);
  // The next name; empty at the end.
  std::string Next();
  // The length of the entry handed out last; -1 when there is none.
  int64_t LastLength() const { return lastLength_; }

 private:
  std::vector<FoundEntry> entries_;
  size_t next_ = 0;
  int64_t lastLength_ = -1;
};

}  // namespace qv
