#pragma once
// What the fault tests share: a small ext2 file system on a loop device,
// snapshots of directory trees, and the real program as a child process.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace qvtest {

// An ext2 image of `bytes` with 1 KiB blocks and no reserved blocks, mounted
// through a loop device on `where`. Its metadata (indirect blocks) takes
// space as a file grows, so a file just under the free space reported
// before the copy does not fit. Needs root, mkfs.ext2 and a loop device;
// Available() says whether all were there, Reason() why not.
class Ext2Image {
 public:
  Ext2Image(const std::filesystem::path& where, uint64_t bytes);
  ~Ext2Image();
  Ext2Image(const Ext2Image&) = delete;
  Ext2Image& operator=(const Ext2Image&) = delete;

  bool Available() const { return mounted_; }
  const std::string& Reason() const { return reason_; }
  const std::filesystem::path& path() const { return where_; }
  // Free bytes as an unprivileged user would be told (f_bavail).
  uint64_t FreeBytes() const;

 private:
  TempDir imageDir_;
  std::filesystem::path where_;
  bool mounted_ = false;
  std::string reason_;
};

#define QV_REQUIRE_IMAGE(image) \
  if (!(image).Available()) GTEST_SKIP() << "needs an ext2 loop mount: " << (image).Reason()

// 64-bit FNV-1a of a text.
uint64_t HashOf(const std::string& bytes);

struct FileFacts {
  uint64_t hash = 0;
  uintmax_t size = 0;
  unsigned mode = 0;  // permission bits
  int64_t mtimeNanos = 0;
  bool operator==(const FileFacts&) const = default;
};

// Every regular file under `root`, by its path relative to `root`.
using Tree = std::map<std::string, FileFacts>;
Tree Snapshot(const std::filesystem::path& root);
FileFacts FactsOf(const std::filesystem::path& file);
std::string Describe(const Tree& tree);

// The program binary run as a child with QV_DRIVES set, standard input and
// output on the given files (stdin EOF answers every wait with Escape).
struct ChildRun {
  pid_t pid = -1;
};
// `wrapper`, when given, runs the program (strace and its options, say).
ChildRun StartQv(const std::vector<std::string>& args, const std::string& drives,
                 const std::filesystem::path& workingDirectory,
                 const std::string& input = "/dev/null", const std::string& output = "/dev/null",
                 const std::vector<std::string>& wrapper = {});
// The raw wait status.
int WaitFor(const ChildRun& child);

// The seed of a test's random choices: QV_SEED when it is set, so that a
// run can be repeated, else a fresh one. A test prints the seed it used.
uint64_t SeedFromEnvironment();

}  // namespace qvtest
