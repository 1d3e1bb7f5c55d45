// Random runs against a model of what the options promise: random files
// (sizes up to a few MB; names of up to 100 characters with blanks, dots,
// accents and mixed case, in shallow or deep folders),
// random existing targets and older backups, random combinations of
// /V /M /S /K /B /0 that never ask. After each run the source and target
// trees must be exactly what the model says: contents by hash, modification
// times, permission bits, backups, skipped targets and moved sources; and
// every file line on the screen is whole: short of column 80, its result at
// one column.
//
// One run in three is hostile, as Linux allows: names holding "\" that read
// like paths out of the folder, names that differ only in letter case in the
// source and in the target, and folders beside the named ones that differ
// only in case. There every source file must end whole somewhere (in the
// source or the target), with /S or /B every existing target too, and nothing
// outside the two named folders may change.
//
// Some runs have another program change one source file just after the copy
// opened it: it grows, shrinks, is rewritten or is replaced by rename. The
// model knows what a copy of it holds then, that the source always keeps its
// new contents, and that a move keeps a source that changed.
//
// QV_SEED fixes the first run's seed, QV_RUNS the number of runs;
// QV_LONG_TESTS=1 runs ten times as many.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "platform/fs/listed_name.h"
#include "reliability/fault_support.h"
#include "support/counting_files.h"
#include "support/file_facts.h"
#include "support/qv_run.h"
#include "support/tmpfs_mount.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// Names that differ only in letter case are one name on the drive: A-Z and
// the accented capitals the generator uses.
std::string Fold(const std::string& name) {
  std::string folded;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c >= 'A' && c <= 'Z') {
      folded += static_cast<char>(c + 32);
    } else if (c == 0xC3 && i + 1 < name.size() &&
               static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(name[i + 1]) <= 0x9E) {
      folded += name[i];
      folded += static_cast<char>(name[++i] + 0x20);
    } else {
      folded += name[i];
    }
  }
  return folded;
}

// The backup of a file name: up to and including its first ".", then "BAK";
// ".BAK" added to a name without a dot.
std::string BackupName(const std::string& name) {
  const size_t dot = name.find('.');
  return dot == std::string::npos ? name + ".BAK" : name.substr(0, dot + 1) + "BAK";
}

using FoldedTree = std::map<std::string, FileFacts>;

FoldedTree FoldedSnapshot(const fs::path& root, std::string& duplicates) {
  FoldedTree tree;
  for (const auto& [name, facts] : Snapshot(root)) {
    if (!tree.emplace(Fold(name), facts).second) duplicates += " " + name;
  }
  return tree;
}

std::string Difference(const FoldedTree& expected, const FoldedTree& actual) {
  std::string out;
  std::set<std::string> names;
  for (const auto& entry : expected) names.insert(entry.first);
  for (const auto& entry : actual) names.insert(entry.first);
  for (const std::string& name : names) {
    const auto e = expected.find(name);
    const auto a = actual.find(name);
    if (e == expected.end()) {
      out += "  unexpected " + name + "\n";
    } else if (a == actual.end()) {
      out += "  missing " + name + "\n";
    } else if (!(e->second == a->second)) {
      out += "  differs " + name + ": size " + std::to_string(a->second.size) + " want " +
             std::to_string(e->second.size) + ", mode " + std::to_string(a->second.mode) +
             " want " + std::to_string(e->second.mode) + ", mtime " +
             std::to_string(a->second.mtimeNanos) + " want " +
             std::to_string(e->second.mtimeNanos) +
             (a->second.hash == e->second.hash ? "" : ", contents differ") + "\n";
    }
  }
  return out;
}

// How another program changes a source just after the copy opened it.
enum class Change { None, Grow, Shrink, Rewrite, Rename };

// File services that pass every call on, and run `change` once, when the copy
// of the file named `name` first asks the length of its open source (just
// after the open, before any data is read).
class ChangingSource : public CountingFileServices {
 public:
  ChangingSource(qv::FileServices& inner, std::string name, std::function<void()> change)
      : CountingFileServices(inner), name_(std::move(name)), change_(std::move(change)) {}

  std::unique_ptr<qv::FileHandle> OpenRead(const std::string& name) override {
    auto handle = CountingFileServices::OpenRead(name);
    const auto listed = qv::SplitListedName(name);
    if (!change_ || !listed || listed->name != name_) return handle;
    return std::make_unique<Handle>(std::move(handle), std::exchange(change_, {}));
  }

 private:
  class Handle : public qv::FileHandle {
   public:
    Handle(std::unique_ptr<qv::FileHandle> inner, std::function<void()> change)
        : inner_(std::move(inner)), change_(std::move(change)) {}
    size_t Read(std::span<uint8_t> data) override { return inner_->Read(data); }
    void Write(std::span<const uint8_t> data) override { inner_->Write(data); }
    size_t CopyFrom(qv::FileHandle& source, size_t count) override {
      return inner_->CopyFrom(source, count);
    }
    void Seek(int64_t offset) override { inner_->Seek(offset); }
    int64_t Length() override {
      const int64_t length = inner_->Length();
      if (change_) std::exchange(change_, {})();
      return length;
    }
    bool AtEnd() override { return inner_->AtEnd(); }
    qv::FileTime GetTime() override { return inner_->GetTime(); }
    void SetTime(const qv::FileTime& time) override { inner_->SetTime(time); }
    qv::PermissionMode PermissionBits() override { return inner_->PermissionBits(); }
    void SetPermissionBits(qv::PermissionMode bits) override { inner_->SetPermissionBits(bits); }
    void Sync() override { inner_->Sync(); }
    void Close() override { inner_->Close(); }
    std::optional<qv::FileIdentity> Identity() override { return inner_->Identity(); }
    std::optional<qv::FileState> State() override { return inner_->State(); }
    int Native() const override { return inner_->Native(); }

   private:
    std::unique_ptr<qv::FileHandle> inner_;
    std::function<void()> change_;
  };

  std::string name_;
  std::function<void()> change_;
};

class RandomRun {
 public:
  explicit RandomRun(uint64_t seed) : random_(seed) {}

  void Build(QvRun& qv) {
    static const char* const sourceFolders[] = {
        "SRC", "SRC/Photos from the summer holiday/2023/Beach and harbour at dawn",
        "SRC/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p"};
    static const char* const targetFolders[] = {"", "Backups of the photos/2023 and later"};
    sourceFolder_ = sourceFolders[random_() % std::size(sourceFolders)];
    targetFolder_ = targetFolders[random_() % std::size(targetFolders)];
    src_ = qv.Drive('C') / sourceFolder_;
    sameDrive_ = Chance(4);
    dst_ = (sameDrive_ ? qv.Drive('C') / "OUT" : qv.Drive('D')) / targetFolder_;
    fs::create_directories(src_);
    fs::create_directories(dst_);

    const int count = 1 + static_cast<int>(random_() % 8);
    std::set<std::string> used;
    while (static_cast<int>(names_.size()) < count) {
      std::string name = RandomName();
      const std::string folded = Fold(name);
      if (used.count(folded) || used.count(Fold(BackupName(name)))) continue;
      const size_t dot = folded.rfind('.');
      if (dot != std::string::npos && folded.substr(dot) == ".bak") continue;
      used.insert(folded);
      used.insert(Fold(BackupName(name)));
      names_.push_back(name);
    }
    for (const std::string& name : names_) {
      MakeFile(src_ / name, RandomSize());
      // An existing target, sometimes spelled in another case, sometimes
      // with an older backup beside it.
      if (Chance(2)) {
        const std::string spelled = Chance(4) ? CaseVariant(name) : name;
        MakeFile(dst_ / spelled, RandomSize() % 70000);
        if (Chance(3)) MakeFile(dst_ / BackupName(name), random_() % 3000);
      }
    }
    // Left alone by every run: a hidden source and an unrelated target file.
    MakeFile(src_ / ".hidden", 100);
    MakeFile(dst_ / "unrelated file.keep", 200);
    hostile_ = Chance(3);
    if (hostile_) AddHostileNames(qv);

    ChooseOptions();
    // Sometimes another program removes a listed file before the first one
    // is done: at the first look for a key, or at the first question.
    if (!hostile_ && Chance(4)) {
      vanished_ = names_[random_() % names_.size()];
      qv.keys.PressDuringCopy("", 0, [path = src_ / vanished_] { fs::remove(path); });
    }
    // Sometimes another program changes a source while it is copied.
    if (!hostile_ && vanished_.empty() && !(sameDrive_ && move_) && Chance(3)) ChooseChange(qv);
    qv.keys.Type(answers_);
  }

  // The changed source's new contents, and that every other file's are as
  // the model says: the changed one is left out of the trees and checked here.
  std::string ChangedSourceDifference(FoldedTree& expected, FoldedTree& actual) const {
    if (change_ == Change::None || !changeCopied_) return "";
    const std::string key = Fold(changed_);
    expected.erase(key);
    actual.erase(key);
    return ReadFile(src_ / changed_) == changedTo_ ? ""
                                                   : "  the changed source lost its new contents\n";
  }
  // The exit code comes from a kept source or a failed check, where no
  // file is left without a count.
  bool EndsWithAKeptSource() const { return keptByChange_; }

  // What the options promise, file by file in the order of the listing; the
  // exit code.
  int Predict(FoldedTree& source, FoldedTree& target, int& copied, int& moved, int& skipped) const {
    std::vector<std::string> order = names_;
    std::sort(order.begin(), order.end(),
              [](const std::string& a, const std::string& b) { return Fold(a) < Fold(b); });
    size_t answered = 0;
    bool notDone = false;
    if (!vanished_.empty()) source.erase(Fold(vanished_));
    for (const std::string& name : order) {
      const std::string key = Fold(name);
      const bool gone = name == vanished_;
      const FileFacts file = gone ? FileFacts{} : source.at(key);
      const auto existing = target.find(key);
      if (existing != target.end()) {
        // Asked: the next piped answer; at the end of the input, Escape.
        const char mode =
            mode_ != 'P' ? mode_ : (answered < answers_.size() ? answers_[answered++] : 'A');
        // A stop leaves this file and every later one undone.
        if (mode == 'A') return 5;
        if (mode == 'S') {
          ++skipped;
          continue;
        }
      }
      // A file removed after the listing is not done; its target, if any,
      // stays as it was and gets no backup.
      if (gone) {
        notDone = true;
        continue;
      }
      bool backedUp = false;
      if (existing != target.end()) {
        const char mode = mode_ != 'P' ? mode_ : answers_[answered - 1];
        backedUp = mode == 'B';
        if (mode == 'B') {
          // An older backup is deleted without clearing its attributes
          // first: a read-only one stops the run, the target still in place.
          const std::string backup = Fold(BackupName(name));
          const auto older = target.find(backup);
          if (older != target.end() && (older->second.mode & 0200) == 0) return 70;
          target[backup] = existing->second;
        }
      }
      if (name == changed_ && change_ != Change::None) {
        changeCopied_ = true;
        if (!PredictChanged(key, file, backedUp, target, copied)) notDone = true;
        continue;
      }
      target[key] = file;
      if (move_) {
        source.erase(key);
        ++moved;
      } else {
        ++copied;
      }
    }
    return notDone ? 5 : 0;
  }

  // What the copy of the changed file leaves: false when it is not done (it
  // shrank: nothing under the target's name), else counted as copied, its
  // source kept where a move or a failed check keeps it.
  bool PredictChanged(const std::string& key, const FileFacts& file, bool backedUp,
                      FoldedTree& target, int& copied) const {
    if (change_ == Change::Shrink) {
      // A backup made before the copy keeps the old target's contents.
      if (backedUp) target.erase(key);
      return false;
    }
    FileFacts copy = file;
    if (change_ == Change::Rewrite) copy.hash = HashOf(changedTo_);
    target[key] = copy;
    ++copied;
    // A move keeps a source that changed; a check fails where the source
    // now differs from its copy in length or in its last kilobyte.
    const bool checkFails = verify_ && change_ != Change::Rewrite;
    if (move_ || checkFails) keptByChange_ = true;
    return !(move_ || checkFails);
  }

  std::vector<std::string> Arguments() const {
    std::vector<std::string> args = {Dos("C:\\" + sourceFolder_ + "\\*.*"),
                                     Dos((sameDrive_ ? "C:\\OUT\\" : "D:\\") + targetFolder_)};
    args.insert(args.end(), options_.begin(), options_.end());
    return args;
  }
  std::string Describe() const {
    std::string text;
    for (const std::string& arg : Arguments()) text += arg + " ";
    if (!vanished_.empty()) text += "| vanishes: [" + vanished_ + "] ";
    static const char* const kChanges[] = {"", "grows", "shrinks", "is rewritten",
                                           "is replaced by rename"};
    if (change_ != Change::None) {
      text += "| [" + changed_ + "] " + kChanges[static_cast<int>(change_)] + " ";
    }
    text += "| files:";
    for (const std::string& name : names_) text += " [" + name + "]";
    return text;
  }

  const fs::path& Source() const { return src_; }
  const fs::path& Target() const { return dst_; }
  bool Silent() const { return silent_; }
  bool Hostile() const { return hostile_; }
  // No existing target may be replaced: only skips and backups.
  bool KeepsTargets() const { return mode_ == 'S' || mode_ == 'B'; }

 private:
  // Case twins of source and target files, names with "\" that lead out of
  // the folder if taken as paths, victims where they would lead, and folders
  // beside the named ones that differ only in case.
  void AddHostileNames(QvRun& qv) {
    for (const std::string& name : std::vector<std::string>(names_)) {
      const std::string twin = FlipCase(name);
      if (twin != name && Chance(2)) {
        MakeFile(src_ / twin, RandomSize());
        names_.push_back(twin);
      }
      if (twin != name && fs::exists(dst_ / name) && Chance(2)) MakeFile(dst_ / twin, 500);
    }
    static const char* const pathLike[] = {"a\\..\\..\\victim.txt", "up\\..\\victim.txt",
                                           "x\\..\\..\\..\\..\\victim.txt", "sub\\inner.TXT",
                                           ":colon.txt"};
    for (const char* name : pathLike) {
      if (Chance(2)) {
        MakeFile(src_ / name, RandomSize() % 5000);
        names_.push_back(name);
      }
    }
    for (const fs::path& place :
         {src_.parent_path(), dst_.parent_path(), qv.Drive('C'), qv.Drive('D')}) {
      MakeFile(place / "victim.txt", 300);
      MakeFile(place / "sub" / "inner.TXT", 300);
    }
    for (const fs::path& folder : {src_, dst_}) {
      const std::string twin = FlipCase(folder.filename().string());
      if (twin != folder.filename().string()) {
        MakeFile(folder.parent_path() / twin / names_.front(), 400);
      }
    }
  }

  // Every letter of A-Z and a-z in the other case.
  static std::string FlipCase(std::string name) {
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 32);
      } else if (c >= 'A' && c <= 'Z') {
        c = static_cast<char>(c + 32);
      }
    }
    return name;
  }

  bool Chance(int oneIn) { return random_() % static_cast<unsigned>(oneIn) == 0; }

  static std::string Dos(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }

  std::string RandomName() {
    static const char* const pieces[] = {"a", "b", "Z", "q", "x", "R", "e", "n", "7", "0",
                                         " ", ".", "-", "_", "é", "ñ", "Ü", "ä", "É", "K"};
    std::string name;
    // Mostly DOS lengths; one name in four as long as Linux names get.
    const int length = 1 + static_cast<int>(random_() % (Chance(4) ? 100 : 12));
    for (int i = 0; i < length; ++i) name += pieces[random_() % std::size(pieces)];
    if (name[0] == '.' || name[0] == ' ') name.insert(0, "f");
    return name;
  }

  std::string CaseVariant(const std::string& name) {
    std::string variant;
    for (size_t i = 0; i < name.size(); ++i) {
      const char c = name[i];
      if (c >= 'a' && c <= 'z' && Chance(2)) {
        variant += static_cast<char>(c - 32);
      } else if (c >= 'A' && c <= 'Z' && Chance(2)) {
        variant += static_cast<char>(c + 32);
      } else {
        variant += c;
      }
    }
    return variant;
  }

  size_t RandomSize() {
    const auto kind = random_() % 20;
    if (kind < 10) return random_() % 1024;
    if (kind < 16) return random_() % 65536;
    if (kind < 19) return random_() % 524288;
    return random_() % 3000000;
  }

  void MakeFile(const fs::path& path, size_t size) {
    static const unsigned modes[] = {0644, 0600, 0444, 0755, 0400, 0640};
    WriteFile(path, Pattern(size, static_cast<unsigned>(random_())));
    SetMtime(path, 1000000000 + static_cast<time_t>(random_() % 500000000),
             static_cast<long>(random_() % 1000000000));
    chmod(path.c_str(), modes[random_() % std::size(modes)]);
  }

  void ChooseOptions() {
    if (Chance(4)) return ChoosePromptedOptions();
    static const char modeLetters[] = {'S', 'K', 'B', 0};
    const char chosen = modeLetters[random_() % 4];
    silent_ = chosen == 0 || Chance(3);  // with no mode only /0 keeps it from asking
    move_ = Chance(2);
    if (chosen) options_.push_back(std::string(Chance(2) ? "/" : "-") + chosen);
    if (silent_) options_.push_back("/0");
    if (move_) options_.push_back(Chance(2) ? "/M" : "/m");
    verify_ = Chance(2);
    if (verify_) options_.push_back("/v");
    // Sometimes two mode letters: the later one overrules the earlier.
    if (chosen && Chance(4)) options_.push_back(chosen == 'S' ? "/K" : "/S");
    std::shuffle(options_.begin(), options_.end(), random_);
    // The mode that counts is the last mode letter given, Backup without one.
    mode_ = 'B';
    for (const std::string& word : options_) {
      if (word[1] == 'S' || word[1] == 'K' || word[1] == 'B') mode_ = word[1];
    }
  }

  // Existing targets asked about, answered from piped keys: replace, skip,
  // back up or abort, and sometimes too few answers.
  void ChoosePromptedOptions() {
    mode_ = 'P';
    move_ = Chance(2);
    if (Chance(2)) options_.push_back("/P");
    if (move_) options_.push_back("/M");
    verify_ = Chance(2);
    if (verify_) options_.push_back("/v");
    std::shuffle(options_.begin(), options_.end(), random_);
    const size_t answers = random_() % (names_.size() + 1);
    for (size_t k = 0; k < answers; ++k) answers_ += "RSBA"[random_() % (Chance(5) ? 4 : 3)];
  }

  std::mt19937_64 random_;
  std::string sourceFolder_, targetFolder_;
  fs::path src_, dst_;
  bool sameDrive_ = false;
  std::vector<std::string> names_;
  std::vector<std::string> options_;
  bool silent_ = false;
  bool move_ = false;
  char mode_ = 'B';
  std::string answers_;
  std::string vanished_;  // removed by another program after the listing
  bool hostile_ = false;
  bool verify_ = false;
  // Changed by another program just after its copy opened it.
  std::string changed_;
  Change change_ = Change::None;
  std::string changedTo_;              // the source's contents after the change
  mutable bool changeCopied_ = false;  // the model has the file copied (the change comes)
  mutable bool keptByChange_ = false;  // a move or a check keeps the source

  void ChooseChange(QvRun& qv) {
    std::vector<std::string> nonEmpty;
    for (const std::string& name : names_) {
      if (fs::file_size(src_ / name) > 0) nonEmpty.push_back(name);
    }
    if (nonEmpty.empty()) return;
    changed_ = nonEmpty[random_() % nonEmpty.size()];
    change_ = static_cast<Change>(1 + random_() % 4);
    const fs::path path = src_ / changed_;
    const std::string old = ReadFile(path);
    switch (change_) {
      case Change::Grow:
        changedTo_ = old + "appended by another program";
        break;
      case Change::Shrink:
        changedTo_ = old.substr(0, old.size() / 2);
        break;
      case Change::Rewrite:
        changedTo_ = Pattern(old.size(), static_cast<unsigned>(random_()));
        break;
      case Change::Rename:
        // Another length: a check of the copy against it fails.
        changedTo_ = Pattern(old.size() + 1, static_cast<unsigned>(random_()));
        break;
      case Change::None:
        break;
    }
    const auto change = [path, kind = change_, to = changedTo_] {
      if (kind == Change::Rename) {
        WriteFile(path.string() + ".new", to);
        fs::rename(path.string() + ".new", path);
      } else if (kind == Change::Shrink) {
        fs::resize_file(path, to.size());
      } else {
        // In place, as a program that rewrites or appends does.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.write(to.data(), static_cast<std::streamsize>(to.size()));
      }
    };
    qv.wrapFiles = [name = changed_, change](qv::FileServices& real) {
      return std::make_unique<ChangingSource>(real, name, change);
    };
  }
};

// Every regular file of the drives that lies outside the two named folders.
Tree Outside(QvRun& qv, const RandomRun& run) {
  Tree outside;
  for (const char letter : {'C', 'D'}) {
    const fs::path drive = qv.Drive(letter);
    for (const auto& [name, facts] : Snapshot(drive)) {
      const fs::path path = drive / name;
      bool inside = false;
      for (const fs::path& folder : {run.Source(), run.Target()}) {
        std::string prefix = folder.lexically_normal().string();
        if (prefix.back() != '/') prefix += '/';
        if (path.lexically_normal().string().rfind(prefix, 0) == 0) inside = true;
      }
      if (!inside) outside[std::string(1, letter) + ":" + name] = facts;
    }
  }
  return outside;
}

// The files of `before`, by contents, that are whole nowhere in either
// folder; older backups (which a backup replaces) aside when `backups`.
std::string LostFiles(const Tree& before, const fs::path& source, const fs::path& target,
                      bool backups = false) {
  std::multiset<std::pair<uint64_t, uintmax_t>> found;
  for (const fs::path& folder : {source, target}) {
    for (const auto& [name, facts] : Snapshot(folder)) found.insert({facts.hash, facts.size});
  }
  std::string lost;
  for (const auto& [name, facts] : before) {
    if (name.find('/') != std::string::npos) continue;  // in a subfolder: never listed
    if (backups && Fold(name).ends_with(".bak")) continue;
    if (found.count({facts.hash, facts.size}) == 0) lost += " [" + name + "]";
  }
  return lost;
}

// A hostile run: nothing lost, nothing outside the named folders touched.
void CheckHostileRun(QvRun& qv, const RandomRun& run, int& failures) {
  const Tree sourceBefore = Snapshot(run.Source());
  const Tree targetBefore = Snapshot(run.Target());
  const Tree outsideBefore = Outside(qv, run);
  const int code = qv.Run(run.Arguments());
  EXPECT_TRUE(code == 0 || code == 5 || code == 70) << "exit code " << code << "\n" << qv.Text();
  const std::string lost = LostFiles(sourceBefore, run.Source(), run.Target());
  EXPECT_EQ(lost, "") << "source files whole nowhere\n" << qv.Text();
  const std::string lostTargets =
      run.KeepsTargets() ? LostFiles(targetBefore, run.Source(), run.Target(), true) : "";
  EXPECT_EQ(lostTargets, "") << "targets neither skipped nor backed up\n" << qv.Text();
  const Tree outsideAfter = Outside(qv, run);
  EXPECT_EQ(Describe(outsideAfter), Describe(outsideBefore)) << "outside the named folders";
  if (!lost.empty() || !lostTargets.empty() || !(outsideAfter == outsideBefore)) ++failures;
}

// The file lines on the screen that pass column 79 or have their result
// anywhere but at the column of the first one.
std::string BrokenFileLines(const QvRun& qv) {
  std::string broken;
  size_t resultColumn = 0;
  for (int row = 1; row <= qv::TextScreen::kRows; ++row) {
    std::string cells;
    for (int column = 1; column <= qv::TextScreen::kColumns; ++column) {
      cells += static_cast<char>(qv.Screen().At(row, column).character);
    }
    if (cells.find(" -> ") == std::string::npos) continue;
    const std::string line = TrimRight(cells);
    size_t result = 0;
    for (const std::string word : {"Copied", "Moved", "Skipped", "No space", "Check failed"}) {
      if (line.ends_with(" " + word)) result = line.size() - word.size();
    }
    if (resultColumn == 0) resultColumn = result;
    if (line.size() > 79 || result == 0 || result != resultColumn) broken += qv.Row(row) + "\n";
  }
  return broken;
}

uint64_t EnvNumber(const char* name, uint64_t otherwise) {
  const char* value = getenv(name);
  return value && *value ? std::strtoull(value, nullptr, 10) : otherwise;
}

TEST(Differential, RandomRunsDoWhatTheOptionsPromise) {
  const char* longTests = getenv("QV_LONG_TESTS");
  const bool longRun = longTests && std::string(longTests) == "1";
  const uint64_t first = EnvNumber("QV_SEED", std::random_device{}());
  const uint64_t runs = EnvNumber("QV_RUNS", longRun ? 3000 : 300);
  int failures = 0;
  int stopped = 0;  // runs that ended at a read-only older backup or an abort
  for (uint64_t n = 0; n < runs && failures < 3; ++n) {
    const uint64_t seed = first + n;
    QvRun qv;
    RandomRun run(seed);
    run.Build(qv);
    SCOPED_TRACE("QV_SEED=" + std::to_string(seed) + " QV_RUNS=1: " + run.Describe());
    if (run.Hostile()) {
      CheckHostileRun(qv, run, failures);
      continue;
    }

    std::string duplicates;
    FoldedTree source = FoldedSnapshot(run.Source(), duplicates);
    FoldedTree target = FoldedSnapshot(run.Target(), duplicates);
    ASSERT_EQ(duplicates, "");
    int copied = 0, moved = 0, skipped = 0;
    const int expectedCode = run.Predict(source, target, copied, moved, skipped);

    if (expectedCode != 0) ++stopped;
    const int code = qv.Run(run.Arguments());
    FoldedTree sourceAfter = FoldedSnapshot(run.Source(), duplicates);
    const FoldedTree targetAfter = FoldedSnapshot(run.Target(), duplicates);
    std::string sourceDiff = run.ChangedSourceDifference(source, sourceAfter);
    sourceDiff += Difference(source, sourceAfter);
    const std::string targetDiff = Difference(target, targetAfter);
    EXPECT_EQ(code, expectedCode) << qv.Text();
    EXPECT_EQ(duplicates, "") << "names that differ only in case";
    EXPECT_EQ(sourceDiff, "") << "source tree";
    EXPECT_EQ(targetDiff, "") << "target tree";
    if (!run.Silent() && expectedCode == 0) {
      const struct {
        int count;
        const char* word;
      } lines[] = {{copied, "copied"}, {moved, "moved"}, {skipped, "skipped"}};
      for (const auto& line : lines) {
        const std::string text = " " + std::to_string(line.count) + " file(s) " + line.word;
        EXPECT_EQ(qv.FindRow(text) != 0, line.count > 0) << text << "\n" << qv.Text();
      }
    }
    if (!run.Silent() && expectedCode == 0) {
      EXPECT_EQ(BrokenFileLines(qv), "") << qv.Text();
    }
    // A stop with files left, or a file gone, is told, not hidden.
    if (expectedCode == 5 && !run.Silent() && !run.EndsWithAKeptSource()) {
      EXPECT_NE(qv.FindRow("file(s) not done"), 0) << qv.Text();
    }
    if (code != expectedCode || !sourceDiff.empty() || !targetDiff.empty()) ++failures;
  }
  std::cout << "[ runs     ] " << runs << " random runs from QV_SEED=" << first << ", " << stopped
            << " stopped by a read-only older backup or an abort\n";
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// Random runs onto a series of 1.44 MB diskettes (/F): part-full diskettes,
// files refused at any position of the list, several passes. Whatever the
// sizes, every file lands on one diskette at most and whole, a move deletes
// exactly the sources it copied, no question about an existing file comes,
// and a run that was not cut short by running out of diskettes copied every
// file that fits on one.
TEST(Differential, DisketteRunsPutEveryFileOnOneDisketteWhole) {
  const char* longTests = getenv("QV_LONG_TESTS");
  const bool longRun = longTests && std::string(longTests) == "1";
  const uint64_t first = EnvNumber("QV_SEED", std::random_device{}());
  const uint64_t runs = EnvNumber("QV_DISKETTE_RUNS", longRun ? 400 : 40);
  constexpr size_t kCapacity = 1474560;
  int cutShort = 0;
  for (uint64_t n = 0; n < runs; ++n) {
    const uint64_t seed = first + n;
    std::mt19937_64 random(seed);
    QvRun qv;
    TmpfsMount floppy(qv.Drive('C') / "floppy", "size=1440k");
    QV_REQUIRE_MOUNT(floppy);
    qv.MapDrive('A', floppy.path());
    const fs::path src = qv.Drive('C') / "data";
    std::map<std::string, std::string> files;
    const int count = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < count; ++i) {
      const auto kind = random() % 10;
      size_t size = random() % 300000;
      if (kind >= 5) size = 300000 + random() % 900000;
      if (kind == 9) size = kCapacity - 20000 + random() % 40000;  // near the capacity
      const std::string name = "f" + std::to_string(i) + ".bin";
      files[name] = Pattern(size, static_cast<unsigned>(random()));
      WriteFile(src / name, files[name]);
    }
    // Part of each diskette is taken by a file of its own.
    auto fill = [&random, &floppy](size_t most) {
      const size_t bytes = most ? random() % most : 0;
      if (bytes) WriteFile(floppy.path() / "other.dat", std::string(bytes, 'x'));
    };
    fill(1200000);
    std::vector<std::map<std::string, std::string>> diskettes;
    auto take = [&] {
      std::map<std::string, std::string> disk;
      for (const auto& entry : fs::directory_iterator(floppy.path())) {
        const std::string name = entry.path().filename().string();
        if (name != "other.dat") disk[name] = ReadFile(entry.path());
      }
      diskettes.push_back(disk);
    };
    // Enough diskettes for every file, most of the time; some part full.
    const int swaps = count + static_cast<int>(random() % 4);
    bool questioned = false;  // a key was asked for by anything but the prompt
    for (int i = 0; i < swaps; ++i) {
      qv.keys.Key(" ", [&] {
        if (qv.FindRow("Replace diskette") == 0 || qv.FindRow(" exists!") != 0) questioned = true;
        take();
        floppy.Empty();
        fill(random() % 2 ? 400000 : 0);
      });
    }
    const bool move = random() % 3 == 0;
    std::vector<std::string> args = {"c:\\data\\*.bin", "a:\\", "/f"};
    if (move) args.push_back("/m");
    if (random() % 2) args.push_back("/v");
    std::string described = "QV_SEED=" + std::to_string(seed) + " QV_DISKETTE_RUNS=1:";
    for (const auto& [name, data] : files)
      described += " " + name + "=" + std::to_string(data.size());
    SCOPED_TRACE(described + (move ? " /m" : ""));

    const int code = qv.Run(args);
    take();
    const bool ranOut =
        qv.keys.Left() == 0 && qv.FindRow("Replace diskette") != 0 && qv.keys.InputEnded();
    if (ranOut) ++cutShort;
    EXPECT_TRUE(code == 0 || code == 5) << code << "\n" << qv.Text();
    EXPECT_FALSE(questioned) << "a question came between diskettes\n" << qv.Text();
    EXPECT_EQ(qv.FindRow("rror"), 0) << qv.Text();
    // The files carried to the next diskette are never counted as not done.
    if (code == 0) {
      EXPECT_EQ(qv.FindRow("not done"), 0) << qv.Text();
    }
    std::map<std::string, int> copies;
    for (const auto& disk : diskettes) {
      for (const auto& [name, data] : disk) {
        ++copies[name];
        ASSERT_EQ(files.count(name), 1u) << "unknown file " << name;
        EXPECT_TRUE(data == files[name]) << name << " not whole";
      }
    }
    for (const auto& [name, data] : files) {
      EXPECT_LE(copies[name], 1) << name << " on two diskettes";
      if (move) {
        EXPECT_EQ(fs::exists(src / name), copies[name] == 0) << name;
      }
      if (!ranOut && data.size() <= kCapacity) {
        EXPECT_EQ(copies[name], 1) << name << " never copied\n" << qv.Text();
      }
    }
    if (::testing::Test::HasFailure()) break;
  }
  std::cout << "[ runs     ] " << runs << " diskette runs from QV_SEED=" << first << ", "
            << cutShort << " ended for want of diskettes\n";
}

}  // namespace
}  // namespace qvtest
