/*
 * Checks the text-only steps on DOS paths: splitting one into drive, directory and name, dropping
 * dot parts, joining drive and directory again, and raising letters to capitals. Each check
 * compares plain strings, so no folder or drive has to exist.
 */
#include "files/path_parts.h"

#include <gtest/gtest.h>

#include "files/dos_case.h"

namespace qv {
namespace {

TEST(SplitPath, Examples) {
  // Only the backslash parts folders, so "a/b.txt" is all name; "C:*.*" has an empty directory,
  // which is not the root.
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

TEST(CleanDirectory, DropsDotComponents) {
  // Single dots go, but ".." stays, even at the end.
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
  // The root keeps its backslash, because "C:" alone would mean the current folder of that drive.
  EXPECT_EQ(DirectoryLocation({"C:", "\\", ""}), "C:\\");
  EXPECT_EQ(DirectoryLocation({"D:", "SUB\\", "X"}), "D:SUB");
}

TEST(DosUpper, LettersAndTheSevenAccentedOnly) {
  EXPECT_EQ(DosUpper("abc.txt"), "ABC.TXT");
  EXPECT_EQ(DosUpper("\u00e4\u00f6\u00fc\u00e9\u00f1\u00e5\u00e7"),
            "\u00c4\u00d6\u00dc\u00c9\u00d1\u00c5\u00c7");
  EXPECT_EQ(DosUpper("\u00e0\u00df\u00ff"), "\u00e0\u00df\u00ff");  // others unchanged
  EXPECT_EQ(DosUpper("\xc3"), "\xc3");                              // a cut sequence
}

}  // namespace
}  // namespace qv
