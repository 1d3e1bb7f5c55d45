/*
 * Turns a list of path components into a written path and applies a written path to such a list,
 * by text alone.
 */
#include "platform/fs/directory_text.h"

namespace qv {

std::string DirectoryText(char letter, const std::vector<std::string>& components) {
  std::string text{letter, ':', '\\'};
  for (size_t k = 0; k < components.size(); ++k) {
    if (k > 0) text += '\\';
    text += components[k];
  }
  return text;
}

void ApplyPathParts(std::vector<std::string>& parts, std::string_view path, char separator) {
  while (true) {
    // On {WORK}, `X\..\Y` gives {WORK, Y}; npos as a length takes the whole rest, so the last part
    // is still applied.
    const size_t end = path.find(separator);
    const std::string_view part = path.substr(0, end);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    if (end == std::string_view::npos) return;
    path.remove_prefix(end + 1);
  }
}

}  // namespace qv
