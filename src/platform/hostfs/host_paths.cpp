/*
 * Splits DOS path text into drive, rooted flag and components, and joins components onto a host
 * root. Parsing works on the text alone and asks nothing of the file system. Ordinary "." and ".."
 * components pass through unchanged, so the caller has to deal with them before joining.
 */
#include "platform/hostfs/host_paths.h"

#include "platform/fs/dos_error.h"
#include "platform/fs/listed_name.h"
#include "platform/hostfs/drive_map.h"

namespace qv {
namespace {

void CheckComponent(std::string_view component) {
  // A slash would turn one component into two on the host, and a NUL would end the path early in a
  // C call.
  if (component.find('/') != std::string_view::npos ||
      component.find('\0') != std::string_view::npos) {
    throw DosError(err::kBadFileName);
  }
}

}  // namespace

DosPath ParseDosPath(std::string_view text) {
  // A listed name is one component, whatever it holds.
  if (const auto listed = SplitListedName(text)) {
    // Drive and rooted flag come from the directory part, parsed by the same rules.
    DosPath path = ParseDosPath(listed->directory);
    CheckComponent(listed->name);
    if (listed->name.empty() || listed->name == "." || listed->name == "..") {
      throw DosError(err::kBadFileName);
    }
    path.components.emplace_back(listed->name);
    path.lastListed = true;
    return path;
  }
  DosPath path;
  if (text.size() >= 2 && text[1] == ':') {
    const auto index = DriveIndex(text[0]);
    if (!index) throw DosError(err::kDeviceUnavailable);
    path.drive = static_cast<char>('A' + *index);
    text.remove_prefix(2);
  }
  if (!text.empty() && text.front() == '\\') {
    path.rooted = true;
    text.remove_prefix(1);
  }
  while (!text.empty()) {
    const size_t backslash = text.find('\\');
    const std::string_view component = text.substr(0, backslash);
    CheckComponent(component);
    path.components.emplace_back(component);
    if (backslash == std::string_view::npos) break;
    // "A\B\" gives A and B, as the loop ends on empty text; "A\\B" gives an empty component
    // between them.
    text.remove_prefix(backslash + 1);
  }
  return path;
}

std::string JoinHostPath(const std::string& root, const std::vector<std::string>& components,
                         size_t count) {
  std::string path = root;
  for (size_t k = 0; k < count && k < components.size(); ++k) {
    if (path.empty() || path.back() != '/') path += '/';
    path += components[k];
  }
  return path;
}

std::string HostPath::Full() const {
  return JoinHostPath(root, components, components.size());
}

std::string HostPath::Parent() const {
  // With no components the parent is the root itself; the test also keeps the unsigned size from
  // wrapping below zero.
  return JoinHostPath(root, components, components.empty() ? 0 : components.size() - 1);
}

}  // namespace qv
