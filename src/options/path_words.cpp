/*
 * Decides whether one argument is read as DOS words, as a host path, or as unclear. Tests on the
 * text alone come first; the host is asked through entryAt only when a slash could be either a
 * separator or an option mark. Arguments that start with a slash and relative ones then go
 * separate ways, and both end in the unclear answer only after the lookups have not settled it.
 */
#include "options/path_words.h"

#include <algorithm>
#include <vector>

#include "options/word_split.h"
#include "run/option_set.h"

namespace qv {
namespace {

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// Empty parts are dropped: "/m//usb/" gives "m" and "usb". When no slash is left, the position is
// clamped to the length, so the next start passes the end and the loop stops.
std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) parts.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

bool IsShortOption(const std::string& word) {
  return word.size() == 2 && OptionSet::IsOptionWord(word);
}

// The words a DOS reading gives, after the first.
std::vector<std::string> LaterDosWords(std::string_view argument) {
  std::vector<std::string> words = SplitWords(argument);
  if (!words.empty()) words.erase(words.begin());
  return words;
}

ArgumentReading ReadFromRoot(std::string_view argument,
                             const std::function<HostEntry(const std::string&)>& entryAt) {
  const std::vector<std::string> words = SplitWords(argument);
  // "/V" and "/V/M" are options whatever the host holds.
  if (std::all_of(words.begin(), words.end(), IsShortOption)) return ArgumentReading::DosWords;
  const std::string path(argument);
  // Asked before the longer option words are tested, so a "/VX" that exists on the host is taken
  // as a path.
  if (entryAt(path) != HostEntry::Missing) return ArgumentReading::HostPath;
  if (std::all_of(words.begin(), words.end(), OptionSet::IsOptionWord)) {
    return ArgumentReading::DosWords;  // "/VX"
  }
  if (Components(argument).size() < 2) return ArgumentReading::DosWords;
  // Trailing slashes go first: "/m/usb/" becomes "/m/usb", and the next cut leaves "/m".
  std::string parent = path.substr(0, path.find_last_not_of('/') + 1);
  parent = parent.substr(0, std::max<size_t>(parent.find_last_of('/'), 1));
  if (entryAt(parent) == HostEntry::Directory) return ArgumentReading::HostPath;
  // "/m/usb" with no /m on the host: the move option, or a missing path.
  return std::any_of(words.begin(), words.end(), IsShortOption) ? ArgumentReading::Unclear
                                                                : ArgumentReading::HostPath;
}

ArgumentReading ReadRelative(std::string_view argument,
                             const std::function<HostEntry(const std::string&)>& entryAt) {
  const std::vector<std::string> parts = Components(argument);
  if (parts.empty()) return ArgumentReading::DosWords;
  // A wildcard before a slash names no host directory: "*.TXT/V".
  for (size_t k = 0; k + 1 < parts.size(); ++k) {
    if (parts[k].find_first_of("*?") != std::string::npos) return ArgumentReading::DosWords;
  }
  const std::vector<std::string> later = LaterDosWords(argument);
  // all_of holds for an empty list, so the emptiness test keeps an argument without later words
  // from counting as glued options.
  const bool gluedOptions =
      !later.empty() && std::all_of(later.begin(), later.end(), IsShortOption);
  if (!gluedOptions) return ArgumentReading::HostPath;
  if (entryAt(std::string(argument)) != HostEntry::Missing) return ArgumentReading::HostPath;
  // "A.TXT/V": a file holds no directory, so only the DOS reading is left.
  if (entryAt(parts.front()) == HostEntry::Other) return ArgumentReading::DosWords;
  return ArgumentReading::Unclear;
}

}  // namespace

ArgumentReading ReadArgument(std::string_view argument,
                             const std::function<HostEntry(const std::string&)>& entryAt) {
  if (argument.empty() || argument.find('/') == std::string_view::npos) {
    return ArgumentReading::DosWords;
  }
  const char first = argument.front();
  const bool drivePrefix = argument.size() >= 2 && argument[1] == ':';
  if (first == '-' || drivePrefix || argument.find_first_of("\\\"") != std::string_view::npos) {
    return ArgumentReading::DosWords;
  }
  // Answered without asking the host, so a path that does not exist there still reads as one.
  if (StartsWith(argument, "./") || StartsWith(argument, "../") || StartsWith(argument, "~/")) {
    return ArgumentReading::HostPath;
  }
  return first == '/' ? ReadFromRoot(argument, entryAt) : ReadRelative(argument, entryAt);
}

}  // namespace qv
