// SIGKILL at random moments while qv writes a diskette image, many times
// over: fsck.fat finds nothing worse than clusters no file owns, and every
// file the image lists is whole (the old version or the new one). The
// moment is a write to the image: strace kills the program as it is about
// to make its n-th one, so a seed (QV_SEED) gives the same kills on any
// machine, and every state that writes can leave the image in is a moment
// to choose.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "reliability/fault_support.h"
#include "support/fat_tools.h"
#include "support/temp_dir.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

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

// The shell command that runs the program under strace, which watches its
// writes to files with `watch` ("-o file" to list them, an inject to act on
// one), from `directory` with `drives`. The leak check of a sanitizer build
// cannot run under a tracer: the untraced runs keep it.
std::string UnderStrace(const std::string& watch, const fs::path& directory,
                        const std::string& drives, const std::vector<std::string>& args) {
  std::string command = "cd " + Quoted(directory.string()) +
                        " && ASAN_OPTIONS=detect_leaks=0 QV_DRIVES=" + Quoted(drives) +
                        " strace -f -qq -e trace=pwrite64 " + watch + " " + Quoted(QV_BINARY);
  for (const std::string& arg : args) command += " " + Quoted(arg);
  return command + " </dev/null >/dev/null";
}

// The writes an strace listing holds, one a line.
int WritesIn(const std::string& listing) {
  std::istringstream lines(listing);
  int writes = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("pwrite64(") != std::string::npos) ++writes;
  }
  return writes;
}

TEST(KillWhileWritingAnImage, NothingWorseThanLostClusters) {
  const std::string missing = MissingFatTools();
  if (!missing.empty()) GTEST_SKIP() << missing;
  if (RunCommand("command -v strace").exitCode != 0) {
    GTEST_SKIP() << "strace is not installed (scripts/install-deps installs it)";
  }
  TempDir root;
  const fs::path src = root / "src";
  fs::create_directories(src);
  const fs::path image = root / "disk.img";
  const fs::path base = root / "base.img";
  const std::string drives = "C=" + root.str() + ";A=" + image.string();
  const std::vector<std::string> args = {"C:\\src\\*.*", "A:\\", "/k", "/0"};

  // The first version, undisturbed: the image every round starts from.
  const Version first = MakeVersion(0);
  size_t total = 0;
  for (const std::string& contents : first.contents) total += contents.size();
  ASSERT_LT(total * 2, 1440u * 1024) << "the new version must fit beside the old";
  WriteVersion(src, first);
  const int status = WaitFor(StartQv(args, drives, root.path()));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  ASSERT_EQ(CheckImage(image).exitCode, 0);
  fs::copy_file(image, base);
  // A run that replaces every file, as each round does, counted in writes.
  WriteVersion(src, MakeVersion(900));
  const CommandResult counted = RunCommand(
      UnderStrace("-o " + Quoted((root / "writes").string()), root.path(), drives, args));
  ASSERT_EQ(counted.exitCode, 0) << counted.output;
  const int writes = WritesIn(ReadFile(root / "writes"));
  ASSERT_GT(writes, 0) << "the image is written through calls no one counts";

  const uint64_t seed = SeedFromEnvironment();
  SCOPED_TRACE("QV_SEED=" + std::to_string(seed));
  std::cout << "[ seed     ] QV_SEED=" << seed << "\n";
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
    const uint64_t write = 1 + random() % static_cast<uint64_t>(writes);
    SCOPED_TRACE("killed at write " + std::to_string(write) + " of " + std::to_string(writes));
    const CommandResult killed = RunCommand(
        UnderStrace("-o /dev/null -e inject=pwrite64:signal=SIGKILL:when=" + std::to_string(write),
                    root.path(), drives, args));
    if (killed.exitCode != 0) ++landed;  // the shell or strace itself dies of the kill

    const CommandResult fsck = CheckImage(image);
    ASSERT_TRUE(AtWorstLostClusters(fsck.output, image)) << fsck.output;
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
    // And qv takes the image as it was left: it reads every file back.
    fs::create_directories(root / "back");
    const int read = WaitFor(StartQv({"A:\\*.*", "C:\\back", "/k", "/0"}, drives, root.path()));
    EXPECT_TRUE(WIFEXITED(read) && WEXITSTATUS(read) == 0) << "qv refused the image: " << read;
    fs::remove_all(root / "back");
  }
  std::cout << "[ kills    ] " << kills << " tried, " << landed << " during the run, " << halfway
            << " halfway through the files, " << lostClusters
            << " left lost clusters, none anything worse (runs of " << writes
            << " writes, QV_SEED=" << seed << ")\n";
  EXPECT_EQ(landed, kills) << "every kill comes before the run's last write";
  EXPECT_GE(halfway, kills / 10) << "kills should strike while the run writes";
}

}  // namespace
}  // namespace qvtest
