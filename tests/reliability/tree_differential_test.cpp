// Random trees copied and moved with /E against a model of what the options
// promise: random folders (up to four levels, long names with blanks and
// accents, empty ones, hidden ones), random files and times, random existing
// targets, and random /M /U /S /K /B and masks that never ask. After each
// run both trees must be exactly what the model says: every file's bytes and
// modification time, every folder, the backups, and what a move left.
//
// QV_SEED fixes the first run's seed, QV_RUNS the number of runs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "reliability/fault_support.h"
#include "support/file_facts.h"
#include "support/qv_run.h"
#include "support/tmpfs_mount.h"
#include "support/tree_snapshot.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, EntryFacts>;

struct Options {
  std::string mask = "*.*";
  bool move = false, newer = false;
  char mode = 'K';  // K, S or B
};

class TreeMaker {
 public:
  explicit TreeMaker(uint64_t seed) : random_(seed) {}

  int Pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }

  std::string FolderName(int k) {
    static const char* const kNames[] = {"Photos 2023",
                                         "d\u00eda de playa",
                                         "a",
                                         "Letters",
                                         "very long folder name with several words in it",
                                         "x.y",
                                         "Caf\u00e9"};
    const bool hidden = Pick(8) == 0;
    return (hidden ? "." : "") + std::string(kNames[Pick(7)]) + " " + std::to_string(k);
  }

  // A file name with one dot and a stem of its own, so that each has its own
  // backup name.
  std::string FileName(int k) {
    static const char* const kStems[] = {"notes", "IMG_0001 holiday", "r\u00e9sum\u00e9",
                                         "a rather long file name, as cameras never give"};
    static const char* const kExtensions[] = {"txt", "jpg", "dat"};
    const bool hidden = Pick(10) == 0;
    return (hidden ? "." : "") + std::string(kStems[Pick(4)]) + " " + std::to_string(k) + "." +
           kExtensions[Pick(3)];
  }

  void Fill(const fs::path& folder, int depth, int& counter) {
    fs::create_directories(folder);
    const int files = Pick(4);
    for (int f = 0; f < files; ++f) {
      const fs::path file = folder / FileName(counter++);
      WriteFile(file, Pattern(static_cast<size_t>(Pick(3000)), static_cast<unsigned>(counter)));
      SetMtime(file, 1'600'000'000 + Pick(100), Pick(1000) * 1000);
    }
    if (depth == 4) return;
    const int folders = Pick(depth == 0 ? 4 : 3);
    for (int d = 0; d < folders; ++d) Fill(folder / FolderName(counter++), depth + 1, counter);
  }

 private:
  std::mt19937_64 random_;
};

bool Hidden(const std::string& path) {
  for (const auto& part : fs::path(path)) {
    if (part.string().front() == '.') return true;
  }
  return false;
}

bool MatchesMask(const Options& options, const std::string& path) {
  return options.mask == "*.*" || fs::path(path).extension() == ".txt";
}

std::string Backup(const std::string& path) {
  const fs::path p(path);
  const std::string name = p.filename().string();
  return (p.parent_path() / (name.substr(0, name.find('.') + 1) + "BAK")).string();
}

// What both trees hold after the run, by the options' promises.
std::pair<Tree, Tree> Expected(const Tree& source, Tree target, const Options& options) {
  Tree left = source;
  std::set<std::string> movedFrom;
  for (const auto& [path, facts] : source) {
    if (facts.folder || Hidden(path) || !MatchesMask(options, path)) continue;
    const auto existing = target.find(path);
    bool write = true;
    if (existing != target.end()) {
      const bool upToDate = existing->second.mtimeNs >= facts.mtimeNs;
      if ((options.newer && upToDate) || options.mode == 'S') write = false;
      if (write && options.mode == 'B') target[Backup(path)] = existing->second;
    }
    if (!write) continue;
    for (fs::path folder = fs::path(path).parent_path(); !folder.empty();
         folder = folder.parent_path()) {
      target[folder.string()] = source.at(folder.string());
      if (options.move) movedFrom.insert(folder.string());
    }
    target[path] = facts;
    if (options.move) left.erase(path);
  }
  if (options.mask == "*.*") {
    for (const auto& [path, facts] : source) {
      if (facts.folder && !Hidden(path)) target[path] = facts;
    }
  }
  if (options.move) {
    // Deepest first: a folder the move emptied goes, so may its parent.
    std::vector<std::string> folders;
    for (const auto& [path, facts] : left) {
      if (facts.folder) folders.push_back(path);
    }
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
      const std::string& path = *it;
      if (Hidden(path)) continue;
      if (options.mask != "*.*" && movedFrom.count(path) == 0) continue;
      const bool empty = std::none_of(left.begin(), left.end(), [&](const auto& entry) {
        return entry.first.size() > path.size() && entry.first.rfind(path + "/", 0) == 0;
      });
      if (empty) left.erase(path);
    }
  }
  return {left, target};
}

// Folders' own times and modes change as the run writes into them: only
// what they hold counts.
Tree WithoutFolderFacts(Tree tree) {
  for (auto& [path, facts] : tree) {
    if (facts.folder) facts = EntryFacts{true, false, 0, 0, 0, ""};
  }
  return tree;
}

// The entries in which two trees differ, one a line.
std::string Difference(const Tree& actual, const Tree& expected) {
  std::ostringstream out;
  for (const auto& [path, facts] : actual) {
    const auto other = expected.find(path);
    if (other == expected.end()) {
      out << "not expected: " << path << "\n";
    } else if (!(other->second == facts)) {
      out << "differs: " << path << ": " << ::testing::PrintToString(facts) << " instead of "
          << ::testing::PrintToString(other->second) << "\n";
    }
  }
  for (const auto& [path, facts] : expected) {
    if (actual.count(path) == 0) out << "missing: " << path << "\n";
  }
  return out.str();
}

TEST(TreeDifferential, RandomTreesEndAsTheModelSays) {
  const uint64_t first = SeedFromEnvironment();
  const char* runsText = std::getenv("QV_RUNS");
  const int runs = runsText != nullptr ? std::atoi(runsText) : 24;
  for (int run = 0; run < runs; ++run) {
    const uint64_t seed = first + static_cast<uint64_t>(run);
    SCOPED_TRACE("QV_SEED=" + std::to_string(seed));
    TreeMaker maker(seed);
    QvRun qv;
    const fs::path src = qv.Drive('C') / "src";
    int counter = 0;
    maker.Fill(src, 0, counter);
    // A tmpfs target for one run in two: a move across file systems copies.
    std::unique_ptr<TmpfsMount> disk;
    if (maker.Pick(2) == 0) {
      disk = std::make_unique<TmpfsMount>(qv.Drive('C') / "disk", "size=8m");
      if (disk->Available()) qv.MapDrive('D', disk->path());
    }
    const fs::path dst = qv.Drive('D');
    Options options;
    options.mask = maker.Pick(3) == 0 ? "*.txt" : "*.*";
    options.move = maker.Pick(2) == 0;
    options.newer = maker.Pick(2) == 0;
    options.mode = "KSB"[maker.Pick(3)];
    // Some targets stand already, older or newer than their sources.
    for (const auto& [path, facts] : SnapshotTree(src)) {
      if (facts.folder || maker.Pick(3) != 0) continue;
      WriteFile(dst / path, "an older target " + path);
      SetMtime(dst / path, 1'600'000'000 + maker.Pick(100), 0);
    }
    const Tree source = SnapshotTree(src);
    const Tree target = SnapshotTree(dst);
    std::vector<std::string> args = {"c:\\src\\" + options.mask, "d:\\", "/e",
                                     std::string("/") + options.mode};
    if (options.move) args.push_back("/m");
    if (options.newer) args.push_back("/u");
    const std::string label = ::testing::PrintToString(args);
    ASSERT_EQ(qv.Run(args), 0) << label << "\n" << qv.Text();
    const auto [left, made] = Expected(source, target, options);
    EXPECT_EQ(Difference(WithoutFolderFacts(SnapshotTree(src)), WithoutFolderFacts(left)), "")
        << "source, " << label << "\n"
        << qv.Text();
    EXPECT_EQ(Difference(WithoutFolderFacts(SnapshotTree(dst)), WithoutFolderFacts(made)), "")
        << "target, " << label << "\n"
        << qv.Text();
  }
}

}  // namespace
}  // namespace qvtest
