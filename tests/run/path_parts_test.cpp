/*
 * Checks three steps on DOS-style paths: splitting one into drive, directory and name, removing
 * "." components from a directory, and joining drive and directory into a location without the
 * name.
 */
#include "run/path_parts.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// The directory keeps its final backslash, so the three parts joined give the path back. A forward
// slash doesn't separate: "a/b.txt" is all name.
TEST(SplitPath, Examples) {
  const struct {
    const char *path, *drive, *directory, *name;
  } cases[] = {
      {"C:\\DOS\\*.EXE", "C:", "\\DOS\\", "*.EXE"},
      {"C:*.*", "C:", "", "*.*"},
      {"..\\X", "", "..\\", "X"},
      {"C:\\", "C:", "\\", ""},
      {"", "", "", ""},
      {"a/b.txt", "", "", "a/b.txt"},
      {"My Files\\*.txt", "", "My Files\\", "*.txt"},
  };
  for (const auto& c : cases) {
    const PathParts parts = SplitPath(c.path);
    EXPECT_EQ(parts.Drive, c.drive) << c.path;
    EXPECT_EQ(parts.Directory, c.directory) << c.path;
    EXPECT_EQ(parts.Name, c.name) << c.path;
  }
}

// A final "." takes the backslash before it along, except at the root, and ".." stays because only
// single dots are dropped.
TEST(CleanDirectory, DropsDotComponents) {
  const struct {
    const char *in, *out;
  } cases[] = {{"\\WORK\\.", "\\WORK"},
               {".\\SUB\\", "SUB\\"},
               {"\\A\\.\\B\\", "\\A\\B\\"},
               {"\\.", "\\"},
               {".", ""},
               {"\\WORK\\..", "\\WORK\\.."},
               {"..\\", "..\\"},
               {"\\", "\\"},
               {".\\.\\", ""}};
  for (const auto& c : cases) EXPECT_EQ(CleanDirectory(c.in), c.out) << c.in;
}

TEST(DirectoryLocation, DropsFinalBackslashExceptAtRoot) {
  EXPECT_EQ(DirectoryLocation({"C:", "\\WORK\\", ""}), "C:\\WORK");
  EXPECT_EQ(DirectoryLocation({"C:", "\\", ""}), "C:\\");
  EXPECT_EQ(DirectoryLocation({"D:", "SUB\\", "X"}), "D:SUB");
}

}  // namespace
}  // namespace qv
