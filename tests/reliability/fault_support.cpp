/*
 * Supplies the fault tests with a small file system they can fill, a record of files to compare
 * before and after a run, and the tested binary as a child process. Ext2Image builds and mounts in
 * its constructor, stopping at the first step that fails, and unmounts in its destructor. Snapshot
 * walks a tree and hands each regular file to FactsOf, which hashes the contents with HashOf.
 * StartQv returns as soon as the child is spawned, and its result goes to WaitFor for the exit
 * status.
 */
#include "reliability/fault_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

extern char** environ;

namespace qvtest {

namespace fs = std::filesystem;

namespace {

// Runs a command quietly; true when it exited with 0.
bool Quiet(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

Ext2Image::Ext2Image(const fs::path& where, uint64_t bytes) : where_(where) {
  if (geteuid() != 0) {
    reason_ = "not root";
    return;
  }
  if (!Quiet("command -v mkfs.ext2")) {
    reason_ = "mkfs.ext2 is missing (e2fsprogs)";
    return;
  }
  const fs::path image = imageDir_ / "disk.img";
  { std::ofstream create(image, std::ios::binary); }
  fs::resize_file(image, bytes);
  // -F lets mkfs work on a regular file instead of a block device; with no block count given, the
  // file system fills the size set just above.
  if (!Quiet("mkfs.ext2 -q -F -m 0 -b 1024 '" + image.string() + "'")) {
    reason_ = "mkfs.ext2 failed";
    return;
  }
  fs::create_directories(where_);
  if (!Quiet("mount -o loop '" + image.string() + "' '" + where_.string() + "'")) {
    reason_ = "mount -o loop failed (no loop device?)";
    return;
  }
  // Set last, so after an early return the destructor leaves `where_` alone.
  mounted_ = true;
}

Ext2Image::~Ext2Image() {
  // This body runs before the members are destroyed, so the image is unmounted before imageDir_
  // goes.
  if (!mounted_) return;
  // The loop device goes with the last unmount (autoclear).
  if (umount(where_.c_str()) != 0) umount2(where_.c_str(), MNT_DETACH);
}

uint64_t Ext2Image::FreeBytes() const {
  struct statvfs info {};
  if (statvfs(where_.c_str(), &info) != 0) return 0;
  // f_bavail counts units of f_frsize: 1900 free blocks of 1024 bytes give 1945600.
  return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

uint64_t HashOf(const std::string& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : bytes) {
    // Without the cast, a signed char such as 0xE9 would sign-extend and flip the upper 56 bits
    // too.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

FileFacts FactsOf(const fs::path& file) {
  struct stat info {};
  FileFacts facts;
  // A missing file yields the all-zero defaults.
  if (::stat(file.c_str(), &info) != 0) return facts;
  facts.hash = HashOf(ReadFile(file));
  facts.size = static_cast<uintmax_t>(info.st_size);
  facts.mode = info.st_mode & 07777;
  // Widened before multiplying: 1500000000 s and 250000000 ns give 1500000000250000000.
  facts.mtimeNanos = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return facts;
}

Tree Snapshot(const fs::path& root) {
  Tree tree;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file()) tree[fs::relative(it->path(), root).string()] = FactsOf(it->path());
  }
  return tree;
}

std::string Describe(const Tree& tree) {
  std::ostringstream out;
  for (const auto& [name, facts] : tree) {
    out << "  " << name << " size " << facts.size << " mode " << std::oct << facts.mode << std::dec
        << "\n";
  }
  return out.str();
}

ChildRun StartQv(const std::vector<std::string>& args, const std::string& drives,
                 const fs::path& workingDirectory, const std::string& input,
                 const std::string& output, const std::vector<std::string>& wrapper) {
  std::vector<std::string> argStore = wrapper;
  argStore.push_back(QV_BINARY);
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers reach into argStore, so it must be complete first and stay unchanged until the
  // spawn.
  for (std::string& arg : argStore) argv.push_back(arg.data());
  argv.push_back(nullptr);

  std::vector<std::string> envStore;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    // The caller's own QV_ settings must not steer the child.
    if (text.rfind("QV_", 0) == 0) continue;
    if (!wrapper.empty() && text.rfind("ASAN_OPTIONS=", 0) == 0) continue;
    envStore.push_back(text);
  }
  envStore.push_back("QV_DRIVES=" + drives);
  // The leak check of a sanitizer build cannot run under a tracer.
  if (!wrapper.empty()) envStore.push_back("ASAN_OPTIONS=detect_leaks=0");
  std::vector<char*> envp;
  for (std::string& entry : envStore) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // Actions run in order, so relative input and output paths resolve before the directory changes.
  posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
  ChildRun child;
  if (posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
    child.pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

int WaitFor(const ChildRun& child) {
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Still encoded: exit code 61 arrives as 61 * 256 = 15616, to be unpacked with WEXITSTATUS.
  return status;
}

uint64_t SeedFromEnvironment() {
  const char* value = getenv("QV_SEED");
  // An empty QV_SEED counts as unset.
  return value && *value ? std::strtoull(value, nullptr, 10) : std::random_device{}();
}

}  // namespace qvtest
