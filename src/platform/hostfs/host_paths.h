#pragma once
// DOS paths taken apart, and the host paths they lead to.

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// A DOS path taken apart.
struct DosPath {
  char drive = 0;       // upper-case letter; 0 when the path names none
  bool rooted = false;  // "\" right after the drive: not relative to its current directory
  std::vector<std::string> components;  // as written, "." and ".." included
  // The last component is a listed name: that spelling only, never another.
  bool lastListed = false;
};

// Raises 68 when something other than a letter stands before ":", and 64 for
// a component holding "/" or a NUL byte (no host name can).
DosPath ParseDosPath(std::string_view text);

// A place below a drive's host directory.
struct HostPath {
  std::string root;                     // the drive's host directory
  std::vector<std::string> components;  // host spellings below it

  std::string Full() const;
  // The host directory holding the entry; the root for the root itself.
  std::string Parent() const;
  // The entry's own name; empty for the root.
  std::string Name() const { return components.empty() ? std::string() : components.back(); }
};

std::string JoinHostPath(const std::string& root, const std::vector<std::string>& components,
                         size_t count);

}  // namespace qv
