// A set of files spread with /F over a series of diskette images, and over
// a loop device whose medium the user swaps: every file lands exactly once,
// whole, largest first, on as many diskettes as first fit needs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>

#include "run/exit_codes.h"
#include "support/fat_tools.h"
#include "support/qv_run.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kClusterBytes = 512;
constexpr uint64_t kDataClusters = 2847;  // a 1.44 MB diskette

struct SetFile {
  std::string name;
  std::string contents;
};

// 30 files, about 5 MB: many small and middling ones and a few near the
// size of a diskette; long names and short ones.
std::vector<SetFile> FiveMegabyteSet() {
  std::mt19937 random(19);
  std::vector<SetFile> files;
  for (int i = 0; i < 30; ++i) {
    size_t size = 1000 + random() % 200000;
    if (i % 9 == 4) size = 600000 + random() % 500000;
    if (i == 11) size = 0;
    const std::string name =
        i % 2 ? "part " + std::to_string(i) + ".data" : "FILE" + std::to_string(i) + ".BIN";
    files.push_back({name, Pattern(size, static_cast<unsigned>(i))});
  }
  return files;
}

// What first fit onto blank diskettes gives: per diskette the names, in the
// order they are written.
std::vector<std::vector<std::string>> FirstFit(std::vector<SetFile> files) {
  std::stable_sort(files.begin(), files.end(), [](const SetFile& a, const SetFile& b) {
    return a.contents.size() > b.contents.size();
  });
  std::vector<std::vector<std::string>> disks;
  while (!files.empty()) {
    uint64_t free = kDataClusters * kClusterBytes;
    std::vector<std::string> disk;
    std::vector<SetFile> left;
    for (SetFile& file : files) {
      const uint64_t used =
          (file.contents.size() + kClusterBytes - 1) / kClusterBytes * kClusterBytes;
      if (file.contents.size() <= free) {
        free -= used;
        disk.push_back(file.name);
      } else {
        left.push_back(std::move(file));
      }
    }
    disks.push_back(disk);
    files = std::move(left);
  }
  return disks;
}

class DisketteSeries : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = MissingFatTools();
    if (!missing.empty()) GTEST_SKIP() << missing;
    files = FiveMegabyteSet();
    size_t total = 0;
    for (const SetFile& file : files) total += file.contents.size();
    ASSERT_GT(total, 4500000u);
    ASSERT_LT(total, 6000000u);
    src = qv.Drive('C') / "set";
    fs::create_directories(src);
    for (const SetFile& file : files) WriteFile(src / file.name, file.contents);
    disks = qv.Drive('C') / "disks";
    fs::create_directories(disks);
  }
  // Each diskette holds exactly the files first fit gives it, whole, and
  // nothing mends on it.
  void ExpectSeries(const std::vector<fs::path>& images) {
    const auto expected = FirstFit(files);
    ASSERT_EQ(images.size(), expected.size());
    for (size_t k = 0; k < images.size(); ++k) {
      SCOPED_TRACE(images[k].filename().string());
      const CommandResult fsck = CheckImage(images[k]);
      EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
      EXPECT_EQ(ImageRootFiles(images[k]), expected[k]);
      for (const SetFile& file : files) {
        if (std::find(expected[k].begin(), expected[k].end(), file.name) == expected[k].end())
          continue;
        EXPECT_EQ(ImageFile(images[k], "::/" + file.name), file.contents) << file.name;
      }
    }
  }

  QvRun qv;
  std::vector<SetFile> files;
  fs::path src;
  fs::path disks;
};

TEST_F(DisketteSeries, FiveMegabytesOverNumberedImages) {
  qv.MapDrive('A', disks / "backup-01.img");
  qv.keys.Type(std::string(20, 'k'));
  ASSERT_EQ(qv.Run({"C:\\set\\*.*", "A:", "/f"}), 0) << qv.Text();
  const size_t count = FirstFit(files).size();
  ASSERT_GE(count, 4u);
  std::vector<fs::path> images;
  for (size_t k = 1; k <= count; ++k) {
    images.push_back(disks / ("backup-0" + std::to_string(k) + ".img"));
    ASSERT_TRUE(fs::exists(images.back())) << images.back();
  }
  EXPECT_FALSE(fs::exists(disks / ("backup-0" + std::to_string(count + 1) + ".img")));
  ExpectSeries(images);
  EXPECT_NE(qv.FindRow("Drive A: now holds backup-0" + std::to_string(count) + ".img"), 0)
      << qv.Text();
}

// A file within the diskette size but too big for the data area of a
// formatted image fits none of the series: the run says so and ends,
// instead of making one empty image after another.
TEST_F(DisketteSeries, AFileNoImageCanHoldEndsTheSeries) {
  qv.MapDrive('A', disks / "d-01.img");
  fs::create_directories(qv.Drive('C') / "big");
  WriteFile(qv.Drive('C') / "big" / "big.bin", Pattern(1460000, 1));
  WriteFile(qv.Drive('C') / "big" / "small.bin", Pattern(1000, 2));
  qv.keys.Type(std::string(20, 'k'));
  // Under a diskette's 1,474,560 bytes, over the 1,457,664 an empty image
  // takes: named at once, and no diskette is asked for in vain.
  EXPECT_EQ(qv.Run({"C:\\big\\*.*", "A:", "/f"}), 5) << qv.Text();
  EXPECT_NE(qv.FindRow("big.bin  is larger than a diskette"), 0) << qv.Text();
  EXPECT_EQ(qv.FindRow("Replace diskette"), 0) << qv.Text();
  EXPECT_EQ(ImageRootFiles(disks / "d-01.img"), std::vector<std::string>{"small.bin"});
  EXPECT_FALSE(fs::exists(disks / "d-02.img")) << "a second image was made";
}

TEST_F(DisketteSeries, ALongImageNameKeepsToItsLine) {
  const std::string name = "a diskette image with a name much longer than the line can take-01.img";
  qv.MapDrive('A', disks / name);
  fs::create_directories(qv.Drive('C') / "two");
  WriteFile(qv.Drive('C') / "two" / "one.bin", Pattern(1000000, 1));
  WriteFile(qv.Drive('C') / "two" / "two.bin", Pattern(1000000, 2));
  qv.keys.Type("k");
  ASSERT_EQ(qv.Run({"C:\\two\\*.*", "A:", "/f"}), 0) << qv.Text();
  const int row = qv.FindRow("Drive A: now holds ");
  ASSERT_NE(row, 0) << qv.Text();
  EXPECT_LE(qv.Row(row).size(), 80u);
  EXPECT_NE(qv.Row(row).find("-02.img"), std::string::npos) << qv.Row(row);
  EXPECT_TRUE(
      fs::exists(disks / "a diskette image with a name much longer than the line can take-02.img"));
}

TEST_F(DisketteSeries, EscapeAtThePromptMakesNoFurtherImage) {
  qv.MapDrive('A', disks / "disk.img");
  qv.keys.Type("k").Escape();
  ASSERT_EQ(qv.Run({"C:\\set\\*.*", "A:", "/f"}), qv::kExitFilesNotDone) << qv.Text();
  EXPECT_TRUE(fs::exists(disks / "disk.img"));
  EXPECT_TRUE(fs::exists(disks / "disk2.img"));
  EXPECT_FALSE(fs::exists(disks / "disk3.img"));
  EXPECT_EQ(CheckImage(disks / "disk2.img").exitCode, 0);
}

// Many small files fill the root directory (224 entries) long before the
// clusters: the rest go onto the next diskette, not into an error.
TEST_F(DisketteSeries, AFullRootDirectorySendsTheRestToTheNextDiskette) {
  const fs::path many = qv.Drive('C') / "many";
  fs::create_directories(many);
  std::map<std::string, std::string> notes;
  for (int i = 0; i < 150; ++i) {
    const std::string name = "note " + std::to_string(1000 + i) + ".txt";
    notes[name] = Pattern(100 + static_cast<size_t>(i), static_cast<unsigned>(i));
    WriteFile(many / name, notes[name]);
  }
  qv.MapDrive('A', disks / "notes-1.img");
  qv.keys.Type("kkkk");
  ASSERT_EQ(qv.Run({"C:\\many\\*.*", "A:", "/f"}), 0) << qv.Text();
  std::map<std::string, std::string> found;
  for (const char* image : {"notes-1.img", "notes-2.img"}) {
    SCOPED_TRACE(image);
    const CommandResult fsck = CheckImage(disks / image);
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    for (const std::string& name : ImageRootFiles(disks / image)) {
      EXPECT_EQ(found.count(name), 0u) << name << " twice";
      found[name] = ImageFile(disks / image, "::/" + name);
    }
  }
  EXPECT_FALSE(fs::exists(disks / "notes-3.img"));
  EXPECT_EQ(found, notes);
}

// A real block device: the key means the user has put in the next
// (formatted) diskette, here by copying the medium off and a blank one on.
TEST_F(DisketteSeries, ALoopDeviceGivesTheSameDiskettes) {
  const fs::path backing = disks / "loop.img";
  MakeImage(backing, 1440);
  const std::string blank = ReadFile(backing);
  const CommandResult attach = RunCommand("losetup -f --show " + Quoted(backing.string()));
  if (attach.exitCode != 0)
    GTEST_SKIP() << "losetup cannot attach a loop device: " << attach.output;
  const std::string device = attach.output.substr(0, attach.output.find('\n'));
  std::vector<fs::path> taken;
  auto takeDiskette = [&] {
    const fs::path copy = disks / ("taken-" + std::to_string(taken.size() + 1) + ".img");
    std::string contents(blank.size(), '\0');
    const int descriptor = open(device.c_str(), O_RDWR);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(pread(descriptor, contents.data(), contents.size(), 0),
              static_cast<ssize_t>(contents.size()));
    WriteFile(copy, contents);
    ASSERT_EQ(pwrite(descriptor, blank.data(), blank.size(), 0),
              static_cast<ssize_t>(blank.size()));
    fsync(descriptor);
    close(descriptor);
    taken.push_back(copy);
  };
  qv.MapDrive('A', device);
  for (int k = 0; k < 20; ++k) qv.keys.Key("k", takeDiskette);
  const int code = qv.Run({"C:\\set\\*.*", "A:", "/f"});
  takeDiskette();
  RunCommand("losetup -d " + device);
  ASSERT_EQ(code, 0) << qv.Text();
  EXPECT_EQ(qv.FindRow("now holds"), 0) << "the user swaps a real diskette";
  ExpectSeries(taken);
}

}  // namespace
}  // namespace qvtest
