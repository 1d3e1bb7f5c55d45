#include "platform/text/folded_path_set.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// A path is held as a whole: the same name in another folder, a folder
// that only begins alike, and the listed-name mark in place of "\" are
// other paths.
TEST(FoldedPathSet, HoldsWholePathsOnly) {
  using namespace std::string_literals;
  FoldedPathSet paths;
  EXPECT_FALSE(paths.Holds("c:\\a\\x.txt"));
  for (const std::string& path : {"c:\\a\\x.txt"s, "c:\\a\\b\\x.txt"s, "c:\\a\0y.txt"s, "bare"s}) {
    paths.Add(path);
  }
  for (const std::string& path : {"c:\\a\\x.txt"s, "c:\\a\\b\\x.txt"s, "c:\\a\0y.txt"s, "bare"s}) {
    EXPECT_TRUE(paths.Holds(path)) << path;
  }
  for (const std::string& path : {"c:\\a\\y.txt"s, "c:\\ab\\x.txt"s, "c:\\a\0x.txt"s, "c:\\x.txt"s,
                                  "c:\\a\\b\\"s, "c:\\a\\X.TXT"s, "bar"s}) {
    EXPECT_FALSE(paths.Holds(path)) << path;
  }
}

}  // namespace
}  // namespace qv
