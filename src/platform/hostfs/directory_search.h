#pragma once
// A directory search: the entries of one host directory that match a DOS
// mask and an attribute mask, read at once and handed out one by one.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/name_arena.h"

namespace qv {

// The DOS bits an entry of this name and host mode shows: directory, hidden
// (the name begins with "."), system (neither a regular file nor a
// directory) and read-only (the owner may not write).
int AttributeBitsOf(std::string_view name, mode_t mode);

// What a search learns of one directory entry without opening it: its
// kind (the S_IFMT bits of its mode, links followed; all of the mode where
// the entry itself was looked at), a regular file's length (0 for anything
// else) and whether it may be a link. From the entry's type as the
// directory read gave it (`type`, a DT_ value) when that settles it, else
// from the file system; a link that leads nowhere, or an entry gone since
// the read, is taken for a link. With `lengths` false a regular file is not
// looked at and its length is -1 (not known).
struct EntryFacts {
  mode_t mode;
  int64_t length;
  bool maybeLink;
};
EntryFacts FactsOfEntry(int directory, const char* name, unsigned char type, bool lengths);

// The entries a search found: names end to end in one arena and 12 bytes
// for each beside them, so that a folder of many files costs little while
// it is handed out.
class FoundEntries {
 public:
  // `maybeLink`: a symbolic link, or an entry whose directory record did
  // not tell its kind (only a look at the entry itself tells).
  void Add(std::string_view name, int64_t length, bool maybeLink = false);
  // By name ignoring case (FoldNameCase), ties by bytes.
  void Sort();
  size_t Count() const { return entries_.size(); }
  std::string_view Name(size_t k) const { return names_.View(entries_[k].place); }
  int64_t Length(size_t k) const;
  // The names added as maybe links: few, usually none.
  const std::vector<std::string>& MaybeLinks() const { return maybeLinks_; }

 private:
  struct Entry {
    NameArena::Handle place;
    uint32_t lengthLow;
    uint32_t lengthHigh;
  };
  NameArena names_;
  std::vector<Entry> entries_;
  std::vector<std::string> maybeLinks_;
};

// The entries of the folder open as `folder` that match `mask` and whose directory,
// hidden and system bits all lie within `attributes`, never "." or "..",
// in the order of FoundEntries::Sort. Symbolic links are followed; one that
// leads nowhere is a system entry. A folder removed meanwhile gives none; other failures raise.
// Each regular file comes with its length (0 for anything else), or with -1 when `lengths` is false
// and the entry's type told its kind.
FoundEntries MatchingEntries(int folder, std::string_view mask, int attributes,
                             bool lengths = true);

class DirectorySearch {
 public:
  // Starts over with these names and returns the first (empty when none).
  std::string Start(FoundEntries entries);
  // The next name; empty at the end.
  std::string Next();
  // The length of the entry handed out last; -1 when there is none.
  int64_t LastLength() const { return lastLength_; }

 private:
  FoundEntries entries_;
  size_t next_ = 0;
  int64_t lastLength_ = -1;
};

}  // namespace qv
