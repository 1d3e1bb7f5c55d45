#include "platform/hostfs/server_folder.h"

#include <stdlib.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace qv {
namespace {

// The table writes a blank, a tab, a line feed and a backslash as octal
// escapes ("\040").
std::string Unescaped(const std::string& field) {
  std::string text;
  for (size_t k = 0; k < field.size(); ++k) {
    if (field[k] == '\\' && k + 3 < field.size()) {
      const std::string digits = field.substr(k + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string::npos) {
        text += static_cast<char>(std::stoi(digits, nullptr, 8));
        k += 3;
        continue;
      }
    }
    text += field[k];
  }
  return text;
}

// `path` below `mountPoint`, with its leading "/"; nothing when the mount
// does not hold it.
std::optional<std::string> Below(const std::string& mountPoint, const std::string& path) {
  if (mountPoint == "/") return path;
  if (path == mountPoint) return std::string("/");
  if (path.size() > mountPoint.size() && path.compare(0, mountPoint.size(), mountPoint) == 0 &&
      path[mountPoint.size()] == '/') {
    return path.substr(mountPoint.size());
  }
  return std::nullopt;
}

std::string Joined(const std::string& root, const std::string& rest) {
  if (root == "/") return rest;
  return rest == "/" ? root : root + rest;
}

std::optional<ServerFolder> FromTable(const std::string& path, dev_t device) {
  std::ifstream table("/proc/self/mountinfo");
  const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::optional<ServerFolder> found;
  size_t longest = 0;
  for (std::string line; std::getline(table, line);) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    // id, parent, major:minor, root, mount point, options, [optional...], "-", type, source
    size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (fields.size() < 7 || dash + 2 >= fields.size() || fields[2] != wanted) continue;
    const std::string mountPoint = Unescaped(fields[4]);
    const auto rest = Below(mountPoint, path);
    if (!rest || (found && mountPoint.size() <= longest)) continue;
    longest = mountPoint.size();
    found = ServerFolder{fields[dash + 1] + " " + Unescaped(fields[dash + 2]),
                         Joined(Unescaped(fields[3]), *rest)};
  }
  return found;
}

}  // namespace

std::optional<ServerFolder> ServerFolderOf(const std::string& hostPath, dev_t device) {
  // The table spells mount points with their links resolved.
  std::unique_ptr<char, decltype(&free)> real(realpath(hostPath.c_str(), nullptr), &free);
  if (real) {
    if (auto found = FromTable(real.get(), device)) return found;
  }
  return FromTable(hostPath, device);
}

}  // namespace qv
