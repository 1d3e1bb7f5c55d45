#include "platform/hostfs/drive_map.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "platform/hostfs/image_slot.h"

namespace qv {
namespace {

// Repeated and trailing slashes removed, so that prefixes compare as paths.
std::string NormalizeHostPath(std::string_view path) {
  std::string out;
  for (char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::optional<std::string> RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

// A path with the links of its longest existing part resolved; the part
// that does not exist yet is kept as written.
std::optional<std::string> ResolvedSpelling(const std::string& path) {
  std::string existing = path;
  std::string missing;
  while (true) {
    if (auto real = RealPath(existing)) {
      if (missing.empty()) return real;
      return *real == "/" ? "/" + missing : *real + "/" + missing;
    }
    const size_t slash = existing.find_last_of('/');
    if (slash == std::string::npos || existing == "/") return std::nullopt;
    const std::string name = existing.substr(slash + 1);
    missing = missing.empty() ? name : name + "/" + missing;
    existing = slash == 0 ? "/" : existing.substr(0, slash);
  }
}

// The spellings a directory may be known by: as written, and with its
// symbolic links resolved (the process's working directory comes resolved).
std::vector<std::string> Spellings(const std::string& path) {
  std::vector<std::string> spellings{NormalizeHostPath(path)};
  if (auto real = RealPath(path); real && *real != spellings.front()) spellings.push_back(*real);
  return spellings;
}

// As Spellings, for a path that may not exist yet.
std::vector<std::string> SpellingsOfNewPath(const std::string& path) {
  std::vector<std::string> spellings{NormalizeHostPath(path)};
  if (auto real = ResolvedSpelling(spellings.front()); real && *real != spellings.front()) {
    spellings.push_back(*real);
  }
  return spellings;
}

// A mapping onto a diskette image rather than a host directory.
bool IsImageRoot(const std::string& root) {
  return IsDisketteMapping(root);
}

// The components of `path` below `root`, or nothing when root does not hold it.
std::optional<std::vector<std::string>> ComponentsBelow(const std::string& root,
                                                        const std::string& path) {
  std::string_view rest;
  if (root == "/") {
    if (path.empty() || path.front() != '/') return std::nullopt;
    rest = std::string_view(path).substr(1);
  } else if (path == root) {
    rest = {};
  } else if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
             path[root.size()] == '/') {
    rest = std::string_view(path).substr(root.size() + 1);
  } else {
    return std::nullopt;
  }
  std::vector<std::string> components;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (!part.empty()) components.emplace_back(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return components;
}

size_t Depth(const std::string& root) {
  return root == "/" ? 0 : static_cast<size_t>(std::count(root.begin(), root.end(), '/'));
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The drive index of a "LETTER=/HOSTDIR" entry, -1 when it is not one.
int WellFormedIndex(std::string_view entry) {
  if (entry.size() < 3 || entry[1] != '=' || entry[2] != '/') return -1;
  const auto index = DriveIndex(entry[0]);
  return index ? *index : -1;
}

}  // namespace

std::optional<int> DriveIndex(char letter) {
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  return std::nullopt;
}

DriveMap::DriveMap() {
  Map('C', "/");
}

void DriveMap::Map(char letter, std::string_view hostDirectory) {
  if (auto index = DriveIndex(letter)) roots_[*index] = NormalizeHostPath(hostDirectory);
}

bool DriveMap::IsMapped(char letter) const {
  return !HostRoot(letter).empty();
}

const std::string& DriveMap::HostRoot(char letter) const {
  static const std::string kNone;
  const auto index = DriveIndex(letter);
  return index ? roots_[*index] : kNone;
}

DriveMap::Location DriveMap::Locate(const std::string& hostDirectory) const {
  return Find(Spellings(hostDirectory), false).value_or(Location{});
}

std::optional<DriveMap::Location> DriveMap::Holding(const std::string& hostPath) const {
  return Find(SpellingsOfNewPath(hostPath), true);
}

std::optional<DriveMap::Location> DriveMap::Find(const std::vector<std::string>& places,
                                                 bool withImages) const {
  std::optional<Location> best;
  size_t bestDepth = 0;
  for (int index = 0; index < 26; ++index) {
    if (roots_[index].empty()) continue;
    for (const std::string& root : Spellings(roots_[index])) {
      const size_t depth = Depth(root);
      for (const std::string& place : places) {
        auto below = ComponentsBelow(root, place);
        if (!below) continue;
        // Only asked of a mapping that holds the path: a stat can be slow,
        // or fatal to a share that is going away.
        if (withImages && !below->empty() && IsImageRoot(roots_[index])) return std::nullopt;
        if (best && depth <= bestDepth) break;
        best = Location{static_cast<char>('A' + index), std::move(*below)};
        bestDepth = depth;
        break;
      }
    }
  }
  return best;
}

// "A=disks/backup-01.img" with the working directory in front of the path.
std::string WithAbsoluteImage(std::string_view entry, const std::string& workingDirectory) {
  std::string text(entry);
  if (workingDirectory.empty() || text.size() < 3 || text[1] != '=' || text[2] == '/') return text;
  const std::string absolute =
      workingDirectory + (workingDirectory.back() == '/' ? "" : "/") + text.substr(2);
  return IsDisketteMapping(absolute) ? text.substr(0, 2) + absolute : text;
}

ParsedDrives ParseDriveMappings(std::string_view text, const std::string& workingDirectory) {
  ParsedDrives parsed;
  std::array<bool, 26> named{};
  while (true) {
    const size_t semicolon = text.find(';');
    const std::string_view written = TrimBlanks(text.substr(0, semicolon));
    const std::string entry = WithAbsoluteImage(written, workingDirectory);
    if (!entry.empty()) {
      const int index = WellFormedIndex(entry);
      if (index >= 0 && !named[index]) {
        named[index] = true;
        parsed.drives.Map(entry[0], std::string_view(entry).substr(2));
      } else if (std::find(parsed.badEntries.begin(), parsed.badEntries.end(), written) ==
                 parsed.badEntries.end()) {
        parsed.badEntries.emplace_back(written);
      }
    }
    if (semicolon == std::string_view::npos) break;
    text.remove_prefix(semicolon + 1);
  }
  return parsed;
}

}  // namespace qv
