/*
 * Checks how ParseDosPath splits a DOS path into drive letter, rooted flag and components, and
 * which texts it refuses by throwing a DosError.
 */
#include "platform/hostfs/host_paths.h"

#include <gtest/gtest.h>

#include "platform/fs/dos_error.h"

namespace qv {
namespace {

// Gives 0 when the text parses, so an expected error number also fails on a path wrongly accepted.
int ErrorOf(std::string_view text) {
  try {
    ParseDosPath(text);
  } catch (const DosError& error) {
    return error.number();
  }
  return 0;
}

// The drive letter comes out in upper case, 0 without one. "." and ".." stay as components, and a
// trailing backslash adds none.
TEST(ParseDosPath, TakesDriveRootAndComponentsApart) {
  const struct {
    const char* text;
    char drive;
    bool rooted;
    std::vector<std::string> components;
  } cases[] = {
      {"C:\\WORK\\A.TXT", 'C', true, {"WORK", "A.TXT"}},
      {"d:notes", 'D', false, {"notes"}},
      {"A:", 'A', false, {}},
      {"\\", 0, true, {}},
      {"", 0, false, {}},
      {"sub\\..\\.\\x", 0, false, {"sub", "..", ".", "x"}},
      {"C:\\dir\\", 'C', true, {"dir"}},
      {"C:\\My Files\\*.txt", 'C', true, {"My Files", "*.txt"}},
  };
  for (const auto& c : cases) {
    const DosPath path = ParseDosPath(c.text);
    EXPECT_EQ(path.drive, c.drive) << c.text;
    EXPECT_EQ(path.rooted, c.rooted) << c.text;
    EXPECT_EQ(path.components, c.components) << c.text;
  }
}

TEST(ParseDosPath, RefusesWhatNoHostNameHolds) {
  EXPECT_EQ(ErrorOf("1:\\x"), err::kDeviceUnavailable);
  EXPECT_EQ(ErrorOf("C:\\a/b"), err::kBadFileName);
  // The length is spelled out because a view made from the bare literal would end at the NUL, as
  // the valid "C:\a".
  EXPECT_EQ(ErrorOf(std::string_view("C:\\a\0b", 6)), err::kBadFileName);
}

}  // namespace
}  // namespace qv
