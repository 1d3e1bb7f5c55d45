#pragma once
// Everything a test compares of a folder tree before and after a run: each
// entry's relative path, kind, mode, length, modification time and bytes.

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include "support/temp_dir.h"

namespace qvtest {

struct EntryFacts {
  bool folder = false;
  bool link = false;
  unsigned mode = 0;
  int64_t length = 0;
  int64_t mtimeNs = 0;
  std::string bytes;
  bool operator==(const EntryFacts&) const = default;
};

inline void PrintTo(const EntryFacts& facts, std::ostream* out) {
  *out << (facts.folder ? "folder"
           : facts.link ? "link"
                        : "file")
       << " mode " << std::oct << facts.mode << std::dec << " length " << facts.length << " mtime "
       << facts.mtimeNs;
  if (!facts.folder && facts.bytes.size() < 40) *out << " \"" << facts.bytes << "\"";
}

// Links are not followed: a link's facts are its own.
inline std::map<std::string, EntryFacts> SnapshotTree(const std::filesystem::path& root) {
  std::map<std::string, EntryFacts> tree;
  if (!std::filesystem::exists(root)) return tree;
  for (auto it = std::filesystem::recursive_directory_iterator(root);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    struct stat st {};
    ::lstat(it->path().c_str(), &st);
    EntryFacts facts;
    facts.folder = S_ISDIR(st.st_mode);
    facts.link = S_ISLNK(st.st_mode);
    facts.mode = st.st_mode & 07777;
    facts.mtimeNs = int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
    if (S_ISREG(st.st_mode)) {
      facts.length = st.st_size;
      facts.bytes = ReadFile(it->path());
    }
    tree[it->path().lexically_relative(root).string()] = facts;
  }
  return tree;
}

}  // namespace qvtest
