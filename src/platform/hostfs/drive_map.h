#pragma once
// Drive letters onto host directories, as QV_DRIVES gives them:
// "A=/media/floppy;D=/srv/data". C: is the host root unless mapped.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// 0..25 for a drive letter in either case.
std::optional<int> DriveIndex(char letter);

class DriveMap {
 public:
  // Only C:, at "/".
  DriveMap();

  // Maps or re-maps a letter; `hostDirectory` must be absolute.
  void Map(char letter, std::string_view hostDirectory);
  bool IsMapped(char letter) const;
  // The host directory behind the letter, without a trailing "/" (except
  // the root itself); empty when the letter is not mapped.
  const std::string& HostRoot(char letter) const;

  // Where a host directory lies in DOS terms: the drive whose host directory
  // holds it (the longest such mapping) and the components below that
  // directory. None holds it: C: at its root.
  struct Location {
    char drive = 'C';
    std::vector<std::string> directory;
  };
  Location Locate(const std::string& hostDirectory) const;
  // The drive whose host directory holds `hostPath` (absolute, without "."
  // or ".." components; it need not exist), compared as written and with
  // links resolved, and the components below that directory. Nothing when
  // no mapping holds it or when it lies inside a diskette image (a mapping
  // onto a regular file, a block device or a name ending in .img or .ima),
  // whose path names only that drive's root.
  std::optional<Location> Holding(const std::string& hostPath) const;

 private:
  std::optional<Location> Find(const std::vector<std::string>& places, bool withImages) const;

  std::array<std::string, 26> roots_;
};

struct ParsedDrives {
  DriveMap drives;
  // Entries that could not be used, as written (blanks around them removed),
  // each once, in the order they came.
  std::vector<std::string> badEntries;
};

// Entries are "LETTER=HOSTDIR" separated by ";", blanks around an entry
// allowed, empty entries skipped. An entry without a letter, "=" or an
// absolute host directory, or naming a letter a second time, is bad.
// A relative host path is allowed for a diskette image, taken against
// `workingDirectory` (not for a directory: it would change meaning with the
// directory a run starts in).
ParsedDrives ParseDriveMappings(std::string_view text, const std::string& workingDirectory = {});

}  // namespace qv
