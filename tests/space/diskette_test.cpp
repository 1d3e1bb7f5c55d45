// Free-space questions, fitting to diskettes and the diskette change, on a
// real 1.44 MB file system.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

#include "run/run.h"
#include "space/space_check.h"
#include "support/qv_run.h"
#include "support/tmpfs_mount.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

TEST(Fitting, SortsLargestFirstKeepsEqualOrderAndDropsOversize) {
  QvRun qv;
  qv.Inside([](qv::Run& run) {
    // 1474560 is 1440 * 1024, the capacity of the diskette. b is one byte above it and f far
    // above, so both go; a and d tie at 10 and stay in the order they were listed.
    const std::pair<const char*, int64_t> listed[] = {{"a", 10}, {"b", 1474561}, {"c", 1474560},
                                                      {"d", 10}, {"e", 500},     {"f", 2000000}};
    for (const auto& [name, size] : listed) {
      run.list.Add(name, size);
      // The total is added up here by hand. It reaches 4949641 and must come down to 1475080 once
      // the two oversize files are dropped.
      run.list.BytesTotal += size;
    }
    qv::FitToDiskettes(run);
    std::vector<std::string> names;
    for (size_t i = 1; i <= run.list.FileCount(); ++i) names.emplace_back(run.list.Name(i));
    EXPECT_EQ(names, (std::vector<std::string>{"c", "e", "a", "d"}));
    EXPECT_EQ(run.list.BytesTotal, 1474560 + 500 + 10 + 10);
  });
}

// Fixture with drive A: on a file system of 1440 KB. Tests queue SwapDiskette as the action of a
// key press, so the change happens while the program waits at its prompt; afterwards diskettes
// holds what was taken out, in order, and expected holds what MakeFiles wrote. floppy is declared
// after qv, so it is destroyed before the run whose C: folder it lies in.
class Diskettes : public ::testing::Test {
 protected:
  void SetUp() override {
    src = qv.Drive('C') / "data";
    floppy = std::make_unique<TmpfsMount>(qv.Drive('C') / "floppy", "size=1440k");
    qv.MapDrive('A', floppy->path());
  }
  // Names start at file0 on each call, so a second call would overwrite files of the first. The
  // index also seeds the pattern, so that a mix-up between files shows when contents are compared.
  void MakeFiles(const std::vector<size_t>& sizes) {
    for (size_t i = 0; i < sizes.size(); ++i) {
      const std::string name = "file" + std::to_string(i) + ".bin";
      WriteFile(src / name, Pattern(sizes[i], static_cast<unsigned>(i)));
      expected[name] = Pattern(sizes[i], static_cast<unsigned>(i));
    }
  }
  // Takes what is on the diskette, then puts in an empty one.
  std::function<void()> SwapDiskette() {
    // The lambda reads the diskette when the key is pressed, not when it is queued. Files are
    // recorded by bare name, without their folder.
    return [this] {
      std::map<std::string, std::string> disk;
      for (const auto& entry : fs::recursive_directory_iterator(floppy->path())) {
        if (entry.is_regular_file())
          disk[entry.path().filename().string()] = ReadFile(entry.path());
      }
      diskettes.push_back(disk);
      floppy->Empty();
    };
  }
  // The diskette in the drive at the end of a run is not swapped out by a key, so tests fetch it
  // themselves; this empties it as well.
  void CollectLastDiskette() { SwapDiskette()(); }

  QvRun qv;
  fs::path src;
  std::unique_ptr<TmpfsMount> floppy;
  std::map<std::string, std::string> expected;
  std::vector<std::map<std::string, std::string>> diskettes;
};

TEST_F(Diskettes, SpreadsFilesOverSeveralDiskettes) {
  QV_REQUIRE_MOUNT(*floppy);
  // These are 5,000,000 bytes in all, about 3.4 diskettes, so fewer than four cannot hold them.
  MakeFiles({300000, 900000, 450000, 700000, 820000, 350000, 600000, 500000, 380000});
  for (int i = 0; i < 6; ++i) qv.keys.Key(" ", SwapDiskette());
  EXPECT_EQ(qv.Run({"c:\\data\\*.bin", "a:\\", "/f"}), 0) << qv.Text();
  CollectLastDiskette();
  std::map<std::string, std::string> copied;
  for (const auto& disk : diskettes) {
    for (const auto& [name, data] : disk) {
      // Checked before the assignment, which would hide a second copy of the same name.
      EXPECT_EQ(copied.count(name), 0u) << name << " copied twice";
      copied[name] = data;
    }
  }
  EXPECT_EQ(copied, expected);
  // Five diskettes at the least for 5 MB; the keys left over were never asked for.
  EXPECT_GE(diskettes.size(), 4u);
  // The last diskette takes no key: with four diskettes, three keys are used and three are left.
  EXPECT_EQ(qv.keys.Left(), 6u - (diskettes.size() - 1));
  EXPECT_NE(qv.FindRow("file(s) copied"), 0);
}

TEST_F(Diskettes, AFileRefusedAtTheHeadOfTheListGoesOnTheNextDiskette) {
  QV_REQUIRE_MOUNT(*floppy);
  // The first diskette is part full: the largest file is refused there and
  // a smaller one behind it fits; the next, empty diskette takes the first.
  MakeFiles({600000, 100000});
  // 1,000,000 bytes taken leave 474,560: too little for file0 with 600,000, enough for file1 with
  // 100,000.
  WriteFile(floppy->path() / "old.bin", std::string(1000000, '\0'));
  qv.keys.Key(" ", SwapDiskette());
  EXPECT_EQ(qv.Run({"c:\\data\\*.bin", "a:\\", "/f"}), 0) << qv.Text();
  CollectLastDiskette();
  ASSERT_EQ(diskettes.size(), 2u);
  EXPECT_EQ(diskettes[0].count("file1.bin"), 1u);
  EXPECT_EQ(diskettes[0].count("file0.bin"), 0u);
  // Asserted, because the [] below would add an empty entry for a missing name. The comparison
  // there is inside EXPECT_TRUE, so a failure does not print 600,000 bytes.
  ASSERT_EQ(diskettes[1].count("file0.bin"), 1u) << qv.Text();
  EXPECT_TRUE(diskettes[1]["file0.bin"] == expected["file0.bin"]);
  EXPECT_EQ(diskettes[1].size(), 1u);
  EXPECT_EQ(qv.FindRow(" exists!"), 0) << qv.Text();
  EXPECT_NE(qv.FindRow("      2 file(s) copied"), 0) << qv.Text();
}

TEST_F(Diskettes, EscapeAtThePromptEndsTheRun) {
  QV_REQUIRE_MOUNT(*floppy);
  MakeFiles({900000, 800000});
  qv.keys.Escape();
  EXPECT_EQ(qv.Run({"c:\\data\\*.bin", "a:\\sub\\", "/f", "/y"}), 5);  // one file left
  EXPECT_TRUE(fs::exists(floppy->path() / "sub" / "file0.bin"));
  EXPECT_FALSE(fs::exists(floppy->path() / "sub" / "file1.bin"));
  EXPECT_NE(qv.FindRow("Replace diskette and press any key to continue or press Escape to abort"),
            0);
  EXPECT_NE(qv.FindRow("      1 file(s) copied"), 0);
  EXPECT_NE(qv.FindRow("      1 file(s) skipped"), 0);
  EXPECT_EQ(qv.FindRow("not done"), 0) << qv.Text();
}

TEST_F(Diskettes, TargetDirectoryIsMadeOnEachNewDiskette) {
  QV_REQUIRE_MOUNT(*floppy);
  MakeFiles({900000, 800000});
  qv.keys.Key("x", SwapDiskette());
  EXPECT_EQ(qv.Run({"c:\\data\\*.bin", "a:\\backup", "/f", "/y"}), 0) << qv.Text();
  // Made as typed on each diskette.
  EXPECT_TRUE(fs::exists(floppy->path() / "backup" / "file1.bin")) << qv.Text();
  // The file carried to the next diskette is not reported as not done.
  EXPECT_NE(qv.FindRow("Replace diskette"), 0) << qv.Text();
  EXPECT_EQ(qv.FindRow("not done"), 0) << qv.Text();
}

// The new diskette's folder is another folder under the same name: the
// copy goes into it, never into the one taken out with the old diskette.
TEST(DisketteChange, TheTargetFolderOfTheNewDisketteIsUsed) {
  for (int round = 0; round < 12; ++round) {
    QvRun qv;
    TmpfsMount floppy(qv.Drive('C') / "floppy", "size=1440k");
    QV_REQUIRE_MOUNT(floppy);
    qv.MapDrive('A', floppy.path());
    WriteFile(qv.Drive('C') / "data" / "file0.bin", Pattern(900000, 1));
    WriteFile(qv.Drive('C') / "data" / "file1.bin", Pattern(800000, 2));
    qv.keys.Key("x", [&floppy] { floppy.Empty(); });
    ASSERT_EQ(qv.Run({"c:\\data\\*.bin", "a:\\backup", "/f", "/y"}), 0) << qv.Text();
    ASSERT_TRUE(ReadFile(floppy.path() / "backup" / "file1.bin") == Pattern(800000, 2));
  }
}

// At the prompt nothing of the drive is held: the medium can be unmounted
// (refused as busy while a descriptor is open in it) and another mounted in
// its place, which the next pass writes to.
TEST(DisketteChange, AMountedDisketteCanBeChangedAtThePrompt) {
  QvRun qv;
  const fs::path place = qv.Drive('C') / "floppy";
  TmpfsMount first(place, "size=1440k");
  QV_REQUIRE_MOUNT(first);
  qv.MapDrive('A', place);
  WriteFile(qv.Drive('C') / "data" / "file0.bin", Pattern(900000, 1));
  WriteFile(qv.Drive('C') / "data" / "file1.bin", Pattern(800000, 2));
  int unmounted = -1;
  std::optional<TmpfsMount> second;
  qv.keys.Key("x", [&] {
    unmounted = umount2(place.c_str(), 0) == 0 ? 0 : errno;
    second.emplace(place, "size=1440k");
  });
  EXPECT_EQ(qv.Run({"c:\\data\\*.bin", "a:\\backup", "/f", "/y"}), 0) << qv.Text();
  ASSERT_EQ(unmounted, 0) << strerror(unmounted);
  ASSERT_TRUE(second->Available());
  // The folder is made again as typed.
  EXPECT_TRUE(ReadFile(place / "backup" / "file1.bin") == Pattern(800000, 2)) << qv.Text();
  EXPECT_FALSE(fs::exists(place / "backup" / "file0.bin"));
}

TEST_F(Diskettes, ExactCapacityIsKeptOneByteMoreIsDropped) {
  QV_REQUIRE_MOUNT(*floppy);
  MakeFiles({1474560, 1474561});
  EXPECT_EQ(qv.Run({"c:\\data\\*.bin", "a:", "/f"}), 5) << qv.Text();  // one left out
  EXPECT_TRUE(fs::exists(floppy->path() / "file0.bin"));
  EXPECT_FALSE(fs::exists(floppy->path() / "file1.bin"));
  // The file left out is named on a line of its own before the first pass.
  const int named = qv.FindRow("qv : file1.bin  is larger than a diskette");
  EXPECT_NE(named, 0) << qv.Text();
  EXPECT_LT(named, qv.FindRow("C:\\DATA\\file0.bin")) << qv.Text();
}

TEST_F(Diskettes, OnlyOversizeFilesLeaveNothingToFit) {
  QV_REQUIRE_MOUNT(*floppy);
  MakeFiles({1474561});
  EXPECT_EQ(qv.Run({"c:\\data\\*.bin", "a:", "/f"}), 5);
  EXPECT_NE(qv.FindRow("qv : file0.bin  is larger than a diskette"), 0) << qv.Text();
  EXPECT_NE(qv.FindRow("qv : No files found that will fit on 1.44 MB diskette"), 0);
}

TEST_F(Diskettes, UsersOwnSkipsNeedNoNewDiskette) {
  QV_REQUIRE_MOUNT(*floppy);
  MakeFiles({1000, 2000});
  WriteFile(floppy->path() / "file0.bin", "old");
  WriteFile(floppy->path() / "file1.bin", "old");
  // Neither file is copied, but because of /s and not for want of room, so no diskette is asked
  // for and the exit code is 0.
  EXPECT_EQ(qv.Run({"c:\\data\\*.bin", "a:", "/f", "/s"}), 0);
  EXPECT_EQ(qv.FindRow("Replace diskette"), 0);
  EXPECT_EQ(qv.keys.Waits(), 0);
}

TEST_F(Diskettes, ThreeAnswerQuestionOnADisketteDrive) {
  QV_REQUIRE_MOUNT(*floppy);
  const struct {
    const char* keys;
    std::vector<std::string> extra;
    // goesOn tells whether some file is copied; fits tells whether fitting is chosen, which shows
    // as the prompt for another diskette.
    bool goesOn;
    bool fits;
  } cases[] = {
      {"\x1bqf", {}, true, true},  // Escape is ignored here
      {"y", {}, true, false},     {"N", {}, false, false},
      {"", {"/0"}, false, false}, {"", {"/y"}, true, false},
  };
  for (const auto& c : cases) {
    QvRun run;
    TmpfsMount disk(run.Drive('C') / "floppy", "size=1440k");
    run.MapDrive('A', disk.path());
    // Either file fits in 1,474,560 bytes but the two together do not, so the question arises.
    WriteFile(run.Drive('C') / "data" / "a.bin", Pattern(1000000, 1));
    WriteFile(run.Drive('C') / "data" / "b.bin", Pattern(1000000, 2));
    run.keys.Type(c.keys);
    std::vector<std::string> args = {"c:\\data\\*.bin", "a:"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    // Each way leaves a file undone: refused, left out or never started.
    EXPECT_EQ(run.Run(args), 5) << c.keys;
    const bool copiedSome = fs::exists(disk.path() / "a.bin") || fs::exists(disk.path() / "b.bin");
    EXPECT_EQ(copiedSome, c.goesOn) << c.keys << run.Text();
    // Among the cases that go on, /y is the one with extra arguments; it answers the question in
    // advance, so none is shown.
    if (c.goesOn && !c.extra.empty()) {
      EXPECT_EQ(run.FindRow("(Y/N/Fit)"), 0);
    }
    EXPECT_EQ(run.FindRow("Replace diskette") != 0, c.fits) << c.keys << run.Text();
    if (!c.goesOn && c.extra.empty()) {
      EXPECT_NE(run.FindRow("qv : Aborted by user"), 0);
    }
  }
}

TEST(SpaceQuestion, TwoAnswersOnOtherDrives) {
  // Escape counts as no here, while the question on a diskette drive ignores it.
  for (const char* key : {"y", "n", "\x1b"}) {
    QvRun qv;
    TmpfsMount disk(qv.Drive('C') / "small", "size=1m");
    QV_REQUIRE_MOUNT(disk);
    qv.MapDrive('D', disk.path());
    // 1,400,000 bytes are to go into 1,048,576: a.bin fits, b.bin no longer does.
    WriteFile(qv.Drive('C') / "data" / "a.bin", Pattern(700000, 1));
    WriteFile(qv.Drive('C') / "data" / "b.bin", Pattern(700000, 2));
    qv.keys.Key(key, [&qv] {
      const int row = qv.FindRow("Not enough disk space for all files, continue anyway (Y/N)?");
      EXPECT_NE(row, 0);
      EXPECT_EQ(qv.Attribute(row, 1), 0x0C);
    });
    EXPECT_EQ(qv.Run({"c:\\data\\*.bin", "d:"}), 5);  // b.bin refused, or both left
    EXPECT_EQ(fs::exists(disk.path() / "a.bin"), key[0] == 'y') << key;
    if (key[0] == 'y') {
      EXPECT_NE(qv.FindRow("No space"), 0) << qv.Text();
    }
  }
}

// A move that renames every file within one file system writes nothing, so
// it needs no free space: it goes on without a question where a copy of
// the same files asks (or, showing nothing, stops).
TEST(SpaceQuestion, NotAskedForAMoveThatOnlyRenames) {
  const struct {
    bool move;
    bool silent;
    bool asks;
  } cases[] = {
      {true, false, false},
      {true, true, false},
      {false, false, true},
      {false, true, false},  // stops without a word
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.move ? "move" : "copy") + (c.silent ? " /0" : ""));
    QvRun qv;
    TmpfsMount disk(qv.Drive('C') / "small", "size=1m");
    QV_REQUIRE_MOUNT(disk);
    qv.MapDrive('D', disk.path());
    fs::create_directories(disk.path() / "dst");
    // The sources take 800,000 of the 1,048,576 bytes, so less than 250,000 are free and a second
    // copy of both cannot fit.
    WriteFile(disk.path() / "src" / "a.bin", Pattern(400000, 1));
    WriteFile(disk.path() / "src" / "b.bin", Pattern(400000, 2));
    bool asked = false;
    // asked stays false when no key is requested, or when one is requested at another prompt. The
    // n refuses, so a copy that asks ends without writing.
    qv.keys.Key("n", [&] { asked = qv.FindRow("Not enough disk space for all files") != 0; });
    std::vector<std::string> args = {"d:\\src\\*.bin", "d:\\dst"};
    if (c.move) args.emplace_back("/M");
    if (c.silent) args.emplace_back("/0");
    const int code = qv.Run(args);
    EXPECT_EQ(asked, c.asks) << qv.Text();
    if (c.move) {
      EXPECT_EQ(code, 0) << qv.Text();
      EXPECT_EQ(ReadFile(disk.path() / "dst" / "a.bin"), Pattern(400000, 1));
      EXPECT_EQ(ReadFile(disk.path() / "dst" / "b.bin"), Pattern(400000, 2));
      EXPECT_FALSE(fs::exists(disk.path() / "src" / "a.bin"));
      EXPECT_FALSE(fs::exists(disk.path() / "src" / "b.bin"));
    } else {
      // Refused, or stopped without a word.
      EXPECT_NE(code, 0);
      EXPECT_FALSE(fs::exists(disk.path() / "dst" / "a.bin"));
    }
  }
}

}  // namespace
}  // namespace qvtest
