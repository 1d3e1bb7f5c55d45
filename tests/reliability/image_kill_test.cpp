// SIGKILL at random moments while qv writes a diskette image, many times
// over: fsck.fat finds nothing worse than clusters no file owns, and every
// file the image lists is whole (the old version or the new one).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <random>
#include <sstream>
#include <thread>

#include "reliability/fault_support.h"
#include "support/fat_tools.h"
#include "support/temp_dir.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool LongRun() {
  const char* value = getenv("QV_LONG_TESTS");
  return value && std::string(value) == "1";
}

struct Version {
  std::vector<std::string> names;
  std::vector<std::string> contents;
};

// About 0.7 MB in 40 files, so that a new version fits beside the old one;
// each version has other bytes.
Version MakeVersion(unsigned version) {
  Version set;
  for (unsigned i = 0; i < 40; ++i) {
    size_t size = 2000 + (i * 7919u) % 20000;
    if (i % 10 == 3) size = 40000 + i * 1000;
    set.names.push_back(i % 2 ? "file number " + std::to_string(i) + ".dat"
                              : "F" + std::to_string(i) + ".BIN");
    set.contents.push_back(Pattern(size, version * 1000 + i));
  }
  return set;
}

void WriteVersion(const fs::path& dir, const Version& set) {
  for (size_t i = 0; i < set.names.size(); ++i) WriteFile(dir / set.names[i], set.contents[i]);
}

// Lines of fsck.fat -n that report no more than lost clusters (and FAT
// copies told apart, which a kill between the copies' pages can leave).
bool OnlyLostClusters(const std::string& report, const fs::path& image) {
  std::istringstream lines(report);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line.rfind("fsck.fat ", 0) == 0 || line.rfind("Reclaimed ", 0) == 0 ||
        line == "Leaving filesystem unchanged." || line.rfind(image.string() + ":", 0) == 0 ||
        line == "FATs differ but appear to be intact." || line == "  Using first FAT.") {
      continue;
    }
    return false;
  }
  return true;
}

TEST(KillWhileWritingAnImage, NothingWorseThanLostClusters) {
  const std::string missing = MissingFatTools();
  if (!missing.empty()) GTEST_SKIP() << missing;
  TempDir root;
  const fs::path src = root / "src";
  fs::create_directories(src);
  const fs::path image = root / "disk.img";
  const fs::path base = root / "base.img";
  const std::string drives = "C=" + root.str() + ";A=" + image.string();
  const std::vector<std::string> args = {"C:\\src\\*.*", "A:\\", "/k", "/0"};

  // The first version, undisturbed: the image every round starts from, and
  // how long a run takes.
  const Version first = MakeVersion(0);
  size_t total = 0;
  for (const std::string& contents : first.contents) total += contents.size();
  ASSERT_LT(total * 2, 1440u * 1024) << "the new version must fit beside the old";
  WriteVersion(src, first);
  const int status = WaitFor(StartQv(args, drives, root.path()));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  ASSERT_EQ(CheckImage(image).exitCode, 0);
  fs::copy_file(image, base);
  // Runs that replace every file, as each round does; the quickest tells
  // how soon a kill must come to strike while the run writes.
  int64_t micros = INT64_MAX;
  for (unsigned trial = 0; trial < 3; ++trial) {
    WriteVersion(src, MakeVersion(900 + trial));
    const auto start = Clock::now();
    const int replaced = WaitFor(StartQv(args, drives, root.path()));
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    ASSERT_TRUE(WIFEXITED(replaced) && WEXITSTATUS(replaced) == 0) << "status " << replaced;
    micros = std::min<int64_t>(micros, took.count());
  }
  micros = std::max<int64_t>(micros, 1000);

  const uint64_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 random(seed);
  const int kills = LongRun() ? 200 : 20;
  int landed = 0;
  int lostClusters = 0;
  int halfway = 0;  // kills that left some files replaced and some not
  for (int round = 1; round <= kills; ++round) {
    SCOPED_TRACE("kill " + std::to_string(round));
    fs::copy_file(base, image, fs::copy_options::overwrite_existing);
    const Version next = MakeVersion(static_cast<unsigned>(round));
    WriteVersion(src, next);
    const ChildRun child = StartQv(args, drives, root.path());
    ASSERT_GT(child.pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (micros * 9 / 10)));
    kill(child.pid, SIGKILL);
    if (WIFSIGNALED(WaitFor(child))) ++landed;

    const CommandResult fsck = CheckImage(image);
    ASSERT_TRUE(OnlyLostClusters(fsck.output, image)) << fsck.output;
    if (fsck.output.find("Reclaimed") != std::string::npos) ++lostClusters;
    size_t replacedCount = 0;
    const fs::path out = root / ("out" + std::to_string(round));
    ExtractImage(image, out);
    for (const std::string& name : ImageRootFiles(image)) {
      // A copy under way writes under a hidden temporary name; a kill may
      // leave one, never a partial file under a target's name.
      if (name.rfind("~QV", 0) == 0 && name.size() == 12 && name.substr(8) == ".TMP") continue;
      const auto at = std::find(first.names.begin(), first.names.end(), name);
      ASSERT_NE(at, first.names.end()) << "a stray entry " << name;
      const size_t index = static_cast<size_t>(at - first.names.begin());
      const std::string bytes = ReadFile(out / name);
      EXPECT_TRUE(bytes == first.contents[index] || bytes == next.contents[index])
          << name << " is not whole";
      if (bytes == next.contents[index]) ++replacedCount;
    }
    fs::remove_all(out);
    if (replacedCount > 0 && replacedCount < first.names.size()) ++halfway;
  }
  std::cout << "[ kills    ] " << kills << " tried, " << landed << " during the run, " << halfway
            << " halfway through the files, " << lostClusters
            << " left lost clusters, none anything worse (run of " << micros / 1000 << " ms)\n";
  EXPECT_GE(halfway, kills / 10) << "kills should strike while the run writes";
}

}  // namespace
}  // namespace qvtest
