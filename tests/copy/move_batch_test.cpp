// A move that copies deletes each source only after its copy is durable, and
// makes the copies of a batch durable together. However the batch ends (its
// end, Escape, a skipped file, an error, a sync that fails), every file is
// whole on one side, and the summary counts what was really moved.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "platform/fs/dos_error.h"
#include "support/counting_files.h"
#include "support/fat_tools.h"
#include "support/qv_run.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// Writes down, in order, the calls that decide when a source may go.
class Recorder : public CountingFileServices {
 public:
  Recorder(qv::FileServices& inner, std::vector<std::string>& steps, bool failSync,
           std::function<void()> atSync)
      : CountingFileServices(inner), steps_(steps), failSync_(failSync), atSync_(atSync) {}

  std::unique_ptr<qv::PendingFile> CreatePending(const std::string& name) override {
    steps_.push_back("create " + LastComponent(name));
    return CountingFileServices::CreatePending(name);
  }
  void SyncFileSystem(const std::string& name) override {
    steps_.push_back("sync");
    if (atSync_) atSync_();
    if (failSync_) throw qv::DosError(qv::err::kDiskError);
    CountingFileServices::SyncFileSystem(name);
  }
  void DeleteFile(const std::string& name) override {
    CountingFileServices::DeleteFile(name);
    steps_.push_back("delete " + LastComponent(name));
  }

 private:
  static std::string LastComponent(const std::string& name) {
    return name.substr(name.find_last_of("\\:") + 1);
  }
  std::vector<std::string>& steps_;
  bool failSync_;
  std::function<void()> atSync_;
};

std::string NameOf(int i) {
  return "f" + std::to_string(10 + i) + ".dat";
}

// Each delete of a source comes after a sync that came after its copy was
// made.
void ExpectDeletesAfterTheirSync(const std::vector<std::string>& steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].rfind("delete ", 0) != 0) continue;
    const std::string name = steps[i].substr(7);
    size_t created = steps.size();
    size_t synced = steps.size();
    for (size_t j = 0; j < i; ++j) {
      if (steps[j] == "create " + name) created = j;
      if (steps[j] == "sync") synced = j;
    }
    ASSERT_LT(created, i) << name << " deleted without a copy";
    EXPECT_TRUE(synced < i && synced > created) << name << " deleted before its copy was durable";
  }
}

TEST(MoveBatch, EveryEndingKeepsEachFileWholeOnOneSide) {
  constexpr int kFiles = 12;
  const struct {
    const char* what;
    std::vector<std::string> options;
    std::function<void(QvRun&)> arrange;
    bool failSync;
    int exitCode;
    int gone;  // sources deleted; the summary, where there is one, counts them as moved
    int removedAtSync = -1;
  } cases[] = {
      {"all in one batch", {}, {}, false, 0, kFiles},
      {"Escape", {}, [](QvRun& qv) { qv.keys.PressDuringCopy("\x1b", 8); }, false, 5, 4},
      {"a skipped file",
       {"/s"},
       [](QvRun& qv) { WriteFile(qv.Drive('D') / NameOf(5), "old"); },
       false,
       0,
       kFiles - 1},
      // A folder in the way is that file's line; the others go on.
      {"a folder at a target name",
       {"/k"},
       [](QvRun& qv) { fs::create_directories(qv.Drive('D') / NameOf(5)); },
       false,
       5,
       kFiles - 1},
      {"an error",
       {"/k"},
       [](QvRun& qv) { mkfifo((qv.Drive('D') / NameOf(5)).c_str(), 0644); },
       false,
       58,
       5},
      {"a sync that fails", {}, {}, true, qv::err::kDiskError, 0},
      // Another program removes a source while its batch waits.
      {"a source removed meanwhile", {}, {}, false, 0, kFiles, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QvRun qv;
    const fs::path src = qv.Drive('C') / "SRC";
    const fs::path dst = qv.Drive('D');
    for (int i = 0; i < kFiles; ++i) WriteFile(src / NameOf(i), Pattern(3000 + 100 * i, i));
    if (c.arrange) c.arrange(qv);
    std::vector<std::string> steps;
    qv.wrapFiles = [&](qv::FileServices& real) {
      std::function<void()> atSync;
      if (c.removedAtSync >= 0) atSync = [&] { fs::remove(src / NameOf(c.removedAtSync)); };
      return std::make_unique<Recorder>(real, steps, c.failSync, atSync);
    };
    std::vector<std::string> args = {"C:\\SRC\\*.*", "D:\\", "/m"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(qv.Run(args), c.exitCode) << qv.Text();

    int gone = 0;
    for (int i = 0; i < kFiles; ++i) {
      const std::string contents = Pattern(3000 + 100 * i, i);
      if (fs::exists(src / NameOf(i))) {
        EXPECT_EQ(ReadFile(src / NameOf(i)), contents) << NameOf(i);
      } else {
        ++gone;
        EXPECT_EQ(ReadFile(dst / NameOf(i)), contents) << NameOf(i) << " lost";
      }
    }
    ExpectDeletesAfterTheirSync(steps);
    EXPECT_EQ(qv.process.heldSignals, 0) << "signals still held";
    EXPECT_EQ(gone, c.gone);
    // An error ends the run without a summary.
    if (c.exitCode == 0 || c.exitCode == 5) {
      EXPECT_NE(qv.FindRow(std::to_string(c.gone) + " file(s) moved"), 0) << qv.Text();
    }
  }
}

TEST(MoveBatch, OneSyncForManySmallFiles) {
  QvRun qv;
  qv.Drive('D');
  for (int i = 0; i < 40; ++i) WriteFile(qv.Drive('C') / "SRC" / NameOf(i), "data");
  std::map<std::string, int> calls;
  qv.countCalls = &calls;
  EXPECT_EQ(qv.Run({"C:\\SRC\\*.*", "D:\\", "/m", "/0"}), 0) << qv.Text();
  EXPECT_EQ(calls["SyncFileSystem"], 1);
  EXPECT_EQ(calls["Handle.Sync"], 0);
  EXPECT_EQ(calls["DeleteFile"], 40);
  EXPECT_GT(qv.process.holds, 0);
  EXPECT_EQ(qv.process.heldSignals, 0);
}

// A diskette image is one file: one sync of it makes every copy on it durable.
TEST(MoveBatch, OneSyncOfADisketteImage) {
  if (const std::string missing = MissingFatTools(); !missing.empty()) GTEST_SKIP() << missing;
  QvRun qv;
  const fs::path image = qv.Drive('D') / "a.img";
  MakeImage(image, 1440);
  qv.MapDrive('A', image);
  for (int i = 0; i < 20; ++i) WriteFile(qv.Drive('C') / "SRC" / NameOf(i), Pattern(2000, i));
  std::map<std::string, int> calls;
  qv.countCalls = &calls;
  EXPECT_EQ(qv.Run({"C:\\SRC\\*.*", "A:\\", "/m", "/0"}), 0) << qv.Text();
  EXPECT_EQ(calls["SyncFileSystem"], 1);
  EXPECT_EQ(calls["Handle.Sync"], 0);
  EXPECT_TRUE(fs::is_empty(qv.Drive('C') / "SRC"));
  EXPECT_EQ(ImageRootFiles(image).size(), 20u);
  const CommandResult check = CheckImage(image);
  EXPECT_EQ(check.exitCode, 0) << check.output;
}

// A target folder that is another mount of the source's file system: the
// run lists no lengths, since every file should only be renamed, but the
// rename is refused and each file is copied. The batches are then bounded
// by the files' real lengths, asked as each copy starts.
TEST(MoveBatch, CopiesAfterARefusedRenameCountTheirRealLengths) {
  QvRun qv;
  const fs::path other = qv.Drive('C') / "other";
  const fs::path target = qv.Drive('C') / "DST";
  fs::create_directories(other);
  fs::create_directories(target);
  if (mount(other.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "cannot bind-mount a folder here: " << std::strerror(errno);
  }
  constexpr size_t kLength = size_t{20} << 20;  // two go over one batch's bytes
  for (int i = 0; i < 3; ++i) {
    WriteFile(qv.Drive('C') / "SRC" / NameOf(i), Pattern(kLength, static_cast<unsigned>(i)));
  }
  std::map<std::string, int> calls;
  qv.countCalls = &calls;
  EXPECT_EQ(qv.Run({"C:\\SRC\\*.*", "C:\\DST", "/m", "/0"}), 0) << qv.Text();
  EXPECT_EQ(calls["SyncFileSystem"], 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ReadFile(other / NameOf(i)), Pattern(kLength, static_cast<unsigned>(i))) << i;
    EXPECT_FALSE(fs::exists(qv.Drive('C') / "SRC" / NameOf(i))) << i;
  }
  umount2(target.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace qvtest
