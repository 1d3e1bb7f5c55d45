// How many file-service calls each file costs. Every call is a look-up or a
// system call on the host, so these counts are what keeps small files as
// cheap as the copy itself; a new call per file shows up here first.

#include <gtest/gtest.h>

#include <map>

#include "support/qv_run.h"
#include "support/temp_dir.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// The calls a run of `count` files makes, all told.
std::map<std::string, int> CallsFor(int count, const std::vector<std::string>& options) {
  QvRun qv;
  const fs::path source = qv.Drive('C') / "SRC";
  fs::create_directories(source);
  fs::create_directories(qv.Drive('C') / "DST");
  for (int i = 0; i < count; ++i) WriteFile(source / ("f" + std::to_string(i) + ".dat"), "data");
  std::map<std::string, int> calls;
  qv.countCalls = &calls;
  std::vector<std::string> args = {"C:\\SRC\\*.*", "C:\\DST"};
  args.insert(args.end(), options.begin(), options.end());
  EXPECT_EQ(qv.Run(args), 0) << qv.Text();
  EXPECT_EQ(static_cast<int>(std::distance(fs::directory_iterator(qv.Drive('C') / "DST"),
                                           fs::directory_iterator())),
            count);
  return calls;
}

std::string Describe(const std::map<std::string, int>& small, const std::map<std::string, int>& big,
                     int files) {
  std::string text;
  for (const auto& [name, count] : big) {
    const int more = count - (small.count(name) ? small.at(name) : 0);
    if (more != 0) text += name + " " + std::to_string(more / files) + "/file; ";
  }
  return text;
}

int Sum(const std::map<std::string, int>& calls) {
  int total = 0;
  for (const auto& [name, count] : calls) total += count;
  return total;
}

TEST(CallsPerFile, StayAsFewAsTheStepsNeed) {
  // The calls that a run of 30 more files makes beyond a run of 10, per file.
  const struct {
    const char* what;
    std::vector<std::string> options;
    int most;
  } cases[] = {
      // Listing (FindNext, FoundSize); the turn (ExistingSpelling, SameEntry,
      // OpenRead, CreatePending, Commit: a target the look-up did not find
      // needs no second look); the data (Length, CopyFrom); the properties
      // (GetTime, SetTime, PermissionBits, SetPermissionBits); the source's
      // Close. The free space is asked once for many files; whether the
      // folder has room for the name's entry once per file (a host answers
      // without a system call).
      {"copy", {"/0", "/K"}, 15},
      // Listing; ExistingSpelling, SameEntry, ListedAsNoLink, RenameOver.
      {"move", {"/0", "/K", "/M"}, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto small = CallsFor(10, c.options);
    const auto big = CallsFor(40, c.options);
    const int perFile = (Sum(big) - Sum(small)) / 30;
    EXPECT_LE(perFile, c.most) << Describe(small, big, 30);
  }
}

}  // namespace
}  // namespace qvtest
