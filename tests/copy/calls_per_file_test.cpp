// How many host calls each file costs, counted in a recorded run of the
// program (strace). Small files are as cheap as the copy itself only while
// this stays low; a call per file more, or a folder read again for every
// new name, shows up here first. One run has inotify refused, as for a user
// whose instances an editor and a desktop have used up: nothing may depend
// on it.

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "support/fat_tools.h"
#include "support/temp_dir.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// Calls by name, from the summary `strace -c` writes.
std::map<std::string, int> ReadSummary(const std::string& text) {
  std::map<std::string, int> calls;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    if (fields.size() < 5 || fields[0].find_first_not_of("0123456789.") != std::string::npos) {
      continue;
    }
    calls[fields.back()] = std::stoi(fields[3]);
  }
  return calls;
}

bool StraceWorks() {
  return RunCommand("strace -f -qq -c -o /dev/null true >/dev/null 2>&1").exitCode == 0;
}

struct Recorded {
  int total = 0;
  std::map<std::string, int> calls;
};

// A run of `count` files of 4 KiB from one folder into another.
Recorded RecordRun(int count, const std::string& options, const std::string& inject) {
  TempDir dir;
  fs::create_directories(dir / "SRC");
  fs::create_directories(dir / "DST");
  for (int i = 0; i < count; ++i) {
    WriteFile(dir / "SRC" / ("f" + std::to_string(i) + ".dat"), std::string(4096, 'x'));
  }
  const fs::path summary = dir / "summary.txt";
  const CommandResult run =
      RunCommand("cd " + Quoted((dir / "SRC").string()) +
                 " && ASAN_OPTIONS=detect_leaks=0 QV_DRIVES=" + Quoted("C=" + dir.str()) +
                 " strace -f -qq -c " + inject + " -o " + Quoted(summary.string()) + " " +
                 QV_BINARY + " '*.*' 'C:\\DST' " + options + " </dev/null >/dev/null 2>&1");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(static_cast<int>(
                std::distance(fs::directory_iterator(dir / "DST"), fs::directory_iterator())),
            count);
  Recorded recorded;
  recorded.calls = ReadSummary(ReadFile(summary));
  recorded.total = recorded.calls["total"];
  return recorded;
}

TEST(HostCallsPerFile, StayAsFewAsTheFileNeeds) {
  if (!StraceWorks()) GTEST_SKIP() << "strace is not installed or may not trace here";
  const struct {
    const char* what;
    std::string options;
    std::string inject;
    int most;
  } cases[] = {
      // Open and look at the source; the unnamed target, its look, the data,
      // the time, the source's close, the link and the target's close; and
      // the look that the target's folder still stands at its path.
      {"copy", "/0 /K", "", 11},
      {"copy, inotify refused", "/0 /K", "-e inject=inotify_init1,inotify_add_watch:error=EMFILE",
       11},
      // The look at the target's folder and the rename.
      {"move", "/0 /K /M", "", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Recorded small = RecordRun(10, c.options, c.inject);
    const Recorded big = RecordRun(40, c.options, c.inject);
    std::string grew;
    for (const auto& [name, count] : big.calls) {
      const int more = count - (small.calls.count(name) ? small.calls.at(name) : 0);
      if (more != 0 && name != "total") grew += name + " +" + std::to_string(more) + "; ";
    }
    EXPECT_LE((big.total - small.total) / 30, c.most) << grew;
    // Each folder is read once, however many files go into it.
    const auto reads = [](const Recorded& run) {
      return run.calls.count("getdents64") ? run.calls.at("getdents64") : 0;
    };
    EXPECT_EQ(reads(big), reads(small)) << grew;
  }
}

}  // namespace
}  // namespace qvtest
