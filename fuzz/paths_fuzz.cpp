// Path texts of any bytes: splitting into drive, directory and name, the
// clean-up of directories, and the program's upper-casing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/text/letter_case.h"
#include "run/path_parts.h"

namespace {

bool HasDotComponent(std::string_view directory) {
  size_t start = 0;
  while (true) {
    const size_t end = directory.find('\\', start);
    if (directory.substr(start, end - start) == ".") return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

void CheckSplit(std::string_view path) {
  const qv::PathParts parts = qv::SplitPath(path);
  FUZZ_CHECK(parts.Drive + parts.Directory + parts.Name == path);
  FUZZ_CHECK(parts.Drive.empty() || (parts.Drive.size() == 2 && parts.Drive[1] == ':'));
  FUZZ_CHECK(parts.Directory.empty() || parts.Directory.back() == '\\');
  FUZZ_CHECK(parts.Name.find('\\') == std::string::npos);
  FUZZ_CHECK(qv::FileNamePart(parts.Directory + parts.Name) == parts.Name);
  FUZZ_CHECK(qv::HasWildcards(parts.Name) == (parts.Name.find_first_of("*?") != std::string::npos));

  // The location is the drive and directory, without a final "\" unless it
  // is the root.
  const std::string location = qv::DirectoryLocation(parts);
  const std::string full = parts.Drive + parts.Directory;
  if (parts.Directory == "\\" || parts.Directory.empty()) {
    FUZZ_CHECK(location == full);
  } else {
    FUZZ_CHECK(location + "\\" == full);
  }
}

void CheckClean(std::string_view directory) {
  const std::string clean = qv::CleanDirectory(directory);
  FUZZ_CHECK(qv::CleanDirectory(clean) == clean);
  FUZZ_CHECK(clean.size() <= directory.size());
  FUZZ_CHECK(!HasDotComponent(clean));
  // A path from the root stays one; ".." and every other component stay in
  // their order.
  if (!directory.empty() && directory[0] == '\\') FUZZ_CHECK(!clean.empty() && clean[0] == '\\');
  if (!HasDotComponent(directory)) FUZZ_CHECK(clean == directory);
  FUZZ_CHECK(clean.find("\\.\\") == std::string::npos);
}

void CheckUpper(std::string_view text) {
  const std::string upper = qv::DosUpper(text);
  // Every letter changed keeps its length in UTF-8, so the text does too.
  FUZZ_CHECK(upper.size() == text.size());
  FUZZ_CHECK(qv::DosUpper(upper) == upper);
  for (size_t i = 0; i < upper.size(); ++i) {
    FUZZ_CHECK(!(upper[i] >= 'a' && upper[i] <= 'z'));
    const unsigned char original = static_cast<unsigned char>(text[i]);
    // Only small letters change; ASCII bytes change as the one-character form says.
    if (original < 0x80) FUZZ_CHECK(upper[i] == qv::DosUpper(text[i]));
  }
  // Upper-casing and splitting commute: a letter is never a "\" or a ":".
  const qv::PathParts before = qv::SplitPath(text);
  const qv::PathParts after = qv::SplitPath(upper);
  FUZZ_CHECK(qv::DosUpper(before.Name) == after.Name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckSplit(text);
  CheckClean(text);
  CheckClean(qv::SplitPath(text).Directory);
  CheckUpper(text);
  return 0;
}
