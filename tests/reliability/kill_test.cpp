// SIGKILL at random moments of a move or a copy across file systems, many
// times over, with some targets there from before: afterwards no file under a
// target name differs from its source, unless it is the old target still
// whole, and each moved file is whole in the source or in the target. A
// second run then finishes the work. The source is a tmpfs; the target
// another tmpfs, or the disk, where a batch of copies is made durable by a
// real sync before its sources go. Some moves end by SIGTERM instead, with
// their lines written: a file the program called moved is gone from the
// source.

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "reliability/fault_support.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool LongRun() {
  const char* value = getenv("QV_LONG_TESTS");
  return value && std::string(value) == "1";
}

struct SourceFile {
  std::string name;
  std::string contents;
  std::string old;  // the target there from before; empty when none
};

// A few hundred files, most small, some large enough that a kill often lands
// in the middle of one.
std::vector<SourceFile> MakeFileSet(std::mt19937_64& random) {
  std::vector<SourceFile> files;
  for (unsigned i = 0; i < 300; ++i) {
    size_t size = random() % 16000;
    if (i % 25 == 7) size = 150000 + random() % 600000;
    if (i % 40 == 3) size = 0;
    std::string old;
    if (i % 4 == 1) old = "old " + Pattern(random() % 200000, static_cast<unsigned>(random()));
    files.push_back({"f" + std::to_string(1000 + i) + (i % 3 ? ".dat" : ".TXT"),
                     Pattern(size, static_cast<unsigned>(random())), old});
  }
  return files;
}

void WriteFileSet(const fs::path& dir, const std::vector<SourceFile>& files) {
  for (const SourceFile& file : files) WriteFile(dir / file.name, file.contents);
}

bool Whole(const fs::path& path, const std::string& contents) {
  std::error_code error;
  return fs::file_size(path, error) == contents.size() && !error && ReadFile(path) == contents;
}

bool Whole(const fs::path& path, const SourceFile& file) {
  return Whole(path, file.contents);
}

enum class TargetKind { Tmpfs, Disk };

class KillDuringMove : public ::testing::TestWithParam<TargetKind> {
 protected:
  void SetUp() override {
    from = std::make_unique<TmpfsMount>(root / "from", "size=64m");
    if (!from->Available()) GTEST_SKIP() << "needs tmpfs mounts: " << from->Reason();
    if (GetParam() == TargetKind::Tmpfs) {
      to = std::make_unique<TmpfsMount>(root / "to", "size=64m");
      target = to->path();
    } else {
      target = root / "disk";
      fs::create_directories(target);
    }
    fs::create_directories(from->path() / "src");
    drives = "C=" + from->path().string() + ";D=" + target.string();
  }
  void TearDown() override {
    to.reset();
    from.reset();
  }

  void Reset(const std::vector<SourceFile>& files) {
    for (const auto& entry : fs::directory_iterator(target)) fs::remove_all(entry.path());
    fs::remove_all(from->path() / "src");
    fs::create_directories(from->path() / "src");
    WriteFileSet(from->path() / "src", files);
    for (const SourceFile& file : files) {
      if (!file.old.empty()) WriteFile(target / file.name, file.old);
    }
  }

  // `lines`: the file lines are written (to `transcript`), not left out.
  std::vector<std::string> Arguments(bool move, bool lines = false) const {
    std::vector<std::string> args = {"C:\\src\\*.*", "d:\\", "/k"};
    if (!lines) args.push_back("/0");
    if (move) args.push_back("/m");
    return args;
  }

  // The names the transcript's file lines call moved.
  std::vector<std::string> NamesCalledMoved() const {
    std::vector<std::string> names;
    std::ifstream in(transcript);
    const std::string folder = "C:\\SRC\\";
    for (std::string line; std::getline(in, line);) {
      const size_t start = line.find(folder);
      if (start == std::string::npos || line.find("Moved") == std::string::npos) continue;
      const size_t end = line.find(' ', start);
      names.push_back(line.substr(start + folder.size(), end - start - folder.size()));
    }
    return names;
  }

  // Runs the work to its end; the wait status.
  int RunAll(bool move) { return WaitFor(StartQv(Arguments(move), drives, from->path())); }

  TempDir root;
  std::unique_ptr<TmpfsMount> from, to;
  fs::path target;
  fs::path transcript = root / "lines.txt";
  std::string drives;
};

TEST_P(KillDuringMove, EveryFileStaysWholeInTheSourceOrTheTarget) {
  const uint64_t seed = SeedFromEnvironment();
  SCOPED_TRACE("QV_SEED=" + std::to_string(seed));
  std::mt19937_64 random(seed);
  const std::vector<SourceFile> files = MakeFileSet(random);
  const fs::path src = from->path() / "src";

  // An undisturbed run, to learn how long the work takes.
  Reset(files);
  const auto start = Clock::now();
  const int status = RunAll(true);
  const auto duration = Clock::now() - start;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  for (const SourceFile& file : files) ASSERT_TRUE(Whole(target / file.name, file)) << file.name;
  auto micros = std::max<int64_t>(
      1000, std::chrono::duration_cast<std::chrono::microseconds>(duration).count());

  // Kills that come after a run ended by itself (a loaded machine runs
  // slower or faster than the first run) are tried again, sooner, up to a
  // bound.
  const int kills = LongRun() ? 300 : 30;
  int landed = 0;     // kills that struck before the run ended by itself
  int kept = 0;       // old targets found whole beside a source not yet copied
  int temporary = 0;  // hidden temporaries a kill left in the target folder
  int told = 0;       // files called moved before a SIGTERM
  for (int round = 0; landed < kills && round < 4 * kills; ++round) {
    const bool move = round % 2 == 0;
    const bool term = move && round % 4 == 2;
    SCOPED_TRACE(std::string(move ? "move" : "copy") + (term ? ", SIGTERM " : ", kill ") +
                 std::to_string(round + 1));
    Reset(files);
    const ChildRun child = StartQv(Arguments(move, term), drives, from->path(), "/dev/null",
                                   term ? transcript.string() : "/dev/null");
    ASSERT_GT(child.pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % micros));
    kill(child.pid, term ? SIGTERM : SIGKILL);
    const int killed = WaitFor(child);
    if (WIFSIGNALED(killed)) {
      ++landed;
    } else {
      micros = std::max<int64_t>(1000, micros * 3 / 4);
    }
    if (term && WIFSIGNALED(killed)) {
      for (const std::string& name : NamesCalledMoved()) {
        ASSERT_FALSE(fs::exists(src / name)) << name << " called moved, still in the source:\n"
                                             << ReadFile(transcript);
        ++told;
      }
    }

    std::set<std::string> names;
    for (const SourceFile& file : files) {
      names.insert(file.name);
      const fs::path copy = target / file.name;
      // Under a target name: the source's contents, or the old target whole.
      if (fs::exists(copy) && !Whole(copy, file)) {
        ASSERT_FALSE(file.old.empty()) << file.name << " partial under its name";
        ASSERT_TRUE(Whole(copy, file.old)) << file.name << " old target damaged";
        ++kept;
      }
      // The source is never damaged, and a file gone from the source is
      // whole in the target.
      if (fs::exists(src / file.name)) {
        ASSERT_TRUE(Whole(src / file.name, file)) << file.name << " damaged in the source";
      } else {
        ASSERT_TRUE(move) << file.name << " gone from the source of a copy";
        ASSERT_TRUE(Whole(copy, file)) << file.name << " lost";
      }
    }
    for (const auto& entry : fs::directory_iterator(target)) {
      const std::string name = entry.path().filename().string();
      if (names.count(name)) continue;
      ASSERT_EQ(name.rfind(".qv-", 0), 0u) << name << " left in the target folder";
      ++temporary;
    }

    // Running again, replacing what the kill left undone, finishes it.
    const int again = RunAll(move);
    ASSERT_TRUE(WIFEXITED(again) && WEXITSTATUS(again) == 0) << "status " << again;
    for (const SourceFile& file : files) {
      ASSERT_TRUE(Whole(target / file.name, file)) << file.name;
      ASSERT_EQ(fs::exists(src / file.name), !move) << file.name;
    }
  }
  std::cout << "[ kills    ] " << landed << " during the run, " << kept
            << " old targets kept whole, " << temporary << " hidden temporaries left, " << told
            << " files called moved before a SIGTERM (work of " << micros / 1000
            << " ms, QV_SEED=" << seed << ")\n";
  EXPECT_GT(landed, kills / 2) << "most kills should strike while the work runs";
}

// The process that `parent` started, once it has started it; -1 before.
pid_t ChildOf(pid_t parent) {
  std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                   "/children");
  pid_t child = -1;
  in >> child;
  return in ? child : -1;
}

// A file under `folder` that the process `pid` holds open; empty when none.
std::string OpenFileUnder(pid_t pid, const fs::path& folder) {
  std::error_code error;
  const std::string prefix = folder.string() + "/";
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (!error && target.string().rfind(prefix, 0) == 0) return target.string();
  }
  return {};
}

enum class Change { Grows, Shrinks, IsRewritten, IsReplacedByRename };

// Another program changes a source while the move copies it: strace holds the
// program for a moment at the open of a copy's new file, its source open and
// none of it copied, and the test changes that source then; half the runs are
// killed right after. The source never loses its new contents, nothing but
// the contents the copy's open found stands under its target name (a source
// that shrank before its data was read leaves nothing there), and a second
// run moves what is left.
TEST_P(KillDuringMove, ASourceThatChangesWhileItIsCopiedIsNeverLost) {
  if (system("command -v strace >/dev/null") != 0) GTEST_SKIP() << "strace is not installed";
  const uint64_t seed = SeedFromEnvironment();
  SCOPED_TRACE("QV_SEED=" + std::to_string(seed));
  std::mt19937_64 random(seed);
  std::vector<SourceFile> files;
  for (unsigned i = 0; i < 24; ++i) {
    files.push_back({"g" + std::to_string(100 + i) + ".dat",
                     Pattern(20000 + random() % 280000, static_cast<unsigned>(random())), ""});
  }
  const fs::path src = from->path() / "src";
  const auto strace = [](const std::string& more) {
    return std::vector<std::string>{"strace", "-qq",          "-o", "/dev/null",
                                    "-e",     "trace=openat", "-e", more};
  };

  // The opens of the copies' new files, each right after its source's open.
  Reset(files);
  const fs::path opens = root / "opens";
  const ChildRun traced = StartQv(Arguments(true), drives, from->path(), "/dev/null", "/dev/null",
                                  {"strace", "-qq", "-o", opens.string(), "-e", "trace=openat"});
  const int status = WaitFor(traced);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  std::vector<std::string> calls;
  std::ifstream in(opens);
  for (std::string line; std::getline(in, line);) {
    if (line.find("openat(") != std::string::npos) calls.push_back(line);
  }
  std::vector<size_t> held;  // the number of each such open among all, from 1
  for (size_t i = 1; i < calls.size(); ++i) {
    if (calls[i - 1].find(".dat\"") != std::string::npos &&
        calls[i - 1].find("O_RDONLY") != std::string::npos) {
      held.push_back(i + 1);
    }
  }
  ASSERT_FALSE(held.empty()) << "no copy's open found in the trace";

  const int rounds = LongRun() ? 120 : 12;
  int changed = 0;
  for (int round = 0; round < rounds; ++round) {
    const auto change = static_cast<Change>(random() % 4);
    const bool killed = random() % 2 == 0;
    const size_t when = held[random() % held.size()];
    SCOPED_TRACE("round " + std::to_string(round + 1) + ", change " +
                 std::to_string(static_cast<int>(change)) + " at open " + std::to_string(when) +
                 (killed ? ", killed" : ""));
    Reset(files);
    const ChildRun child =
        StartQv(Arguments(true), drives, from->path(), "/dev/null", "/dev/null",
                strace("inject=openat:delay_exit=500000:when=" + std::to_string(when)));
    ASSERT_GT(child.pid, 0);
    // Until the program holds a source open at that open (or ends first).
    pid_t qv = -1;
    std::string open;
    int early = 0;
    while (open.empty() && waitpid(child.pid, &early, WNOHANG) == 0) {
      // strace's first children are short checks of its own: asked anew.
      qv = ChildOf(child.pid);
      if (qv > 0) open = OpenFileUnder(qv, src);
      sched_yield();
    }
    if (open.empty()) {
      continue;
    }
    const std::string name = fs::path(open).filename().string();
    const auto file = std::find_if(files.begin(), files.end(),
                                   [&](const SourceFile& f) { return f.name == name; });
    ASSERT_NE(file, files.end()) << open;
    std::string now;
    switch (change) {
      case Change::Grows:
        now = file->contents + "appended";
        std::ofstream(open, std::ios::app) << "appended";
        break;
      case Change::Shrinks:
        now = file->contents.substr(0, file->contents.size() / 2);
        fs::resize_file(open, now.size());
        break;
      case Change::IsRewritten:
        now = Pattern(file->contents.size() + 1000, static_cast<unsigned>(random()));
        WriteFile(open, now);
        break;
      case Change::IsReplacedByRename:
        now = Pattern(file->contents.size() / 3, static_cast<unsigned>(random()));
        WriteFile(open + ".new", now);
        fs::rename(open + ".new", open);
        break;
    }
    ++changed;
    if (killed) kill(qv, SIGKILL);
    WaitFor(child);

    for (const SourceFile& f : files) {
      const fs::path copy = target / f.name;
      if (f.name == name) {
        ASSERT_TRUE(Whole(src / f.name, now)) << f.name << " lost its new contents";
        if (fs::exists(copy)) {
          // As long as the open found it: what it held then, where another
          // program appended, truncated (only when its copy was done first:
          // a sanitized build opens files of its own, so the open the run
          // is held at may come after the data) or renamed; a rewrite in
          // place is read as it comes.
          ASSERT_EQ(fs::file_size(copy), f.contents.size()) << f.name << ": a piece under its name";
          if (change != Change::IsRewritten) {
            ASSERT_TRUE(Whole(copy, f.contents)) << f.name;
          }
        }
        continue;
      }
      if (fs::exists(copy)) {
        ASSERT_TRUE(Whole(copy, f)) << f.name << " partial under its name";
      }
      if (fs::exists(src / f.name)) {
        ASSERT_TRUE(Whole(src / f.name, f)) << f.name << " damaged in the source";
      } else {
        ASSERT_TRUE(Whole(copy, f)) << f.name << " lost";
      }
    }
    // A second run moves what is left, the changed file as it is now.
    const int again = RunAll(true);
    ASSERT_TRUE(WIFEXITED(again) && WEXITSTATUS(again) == 0) << "status " << again;
    for (const SourceFile& f : files) {
      ASSERT_TRUE(Whole(target / f.name, f.name == name ? now : f.contents)) << f.name;
      ASSERT_FALSE(fs::exists(src / f.name)) << f.name;
    }
  }
  std::cout << "[ changes  ] " << changed << " sources changed while copied (QV_SEED=" << seed
            << ")\n";
  EXPECT_GT(changed, rounds / 2) << "most rounds should hold the program at a copy";
}

INSTANTIATE_TEST_SUITE_P(Targets, KillDuringMove,
                         ::testing::Values(TargetKind::Tmpfs, TargetKind::Disk),
                         [](const ::testing::TestParamInfo<TargetKind>& param) {
                           return param.param == TargetKind::Tmpfs ? "OntoTmpfs" : "OntoDisk";
                         });

}  // namespace
}  // namespace qvtest
