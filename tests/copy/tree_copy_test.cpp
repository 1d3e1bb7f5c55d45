// Whole trees (/E): the mask in every folder below the source folder, each
// file under its path below it at the target, on real folders, a tmpfs and
// FAT images judged by mtools and fsck.fat.

#include <gtest/gtest.h>

#include <set>

#include "platform/text/utf8.h"
#include "run/run.h"
#include "support/counting_files.h"
#include "support/fat_tools.h"
#include "support/file_facts.h"
#include "support/qv_run.h"
#include "support/tmpfs_mount.h"
#include "support/tree_snapshot.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

const std::string kDeep =
    "Summer holiday in Portugal 2023/D\u00eda uno \u2014 la playa/Evening walk along the river";

// Three levels with long names, an empty folder, a hidden folder, a hidden
// file below, a link to a folder outside and a file the mask leaves.
class Tree : public ::testing::Test {
 protected:
  void SetUp() override {
    src = qv.Drive('C') / "tree";
    qv.Drive('D');
    WriteFile(src / "top.txt", "top");
    WriteFile(src / "Summer holiday in Portugal 2023" / "IMG_0001 the first.jpg",
              Pattern(70000, 1));
    WriteFile(src / kDeep / "IMG_0002 a much longer name than DOS ever held.jpg", Pattern(900, 2));
    WriteFile(src / kDeep / "notes.txt", "notes");
    fs::create_directories(src / "Empty folder");
    WriteFile(src / ".cache" / "state.txt", "hidden folder");
    WriteFile(src / "Summer holiday in Portugal 2023" / ".hidden.txt", "hidden file");
    WriteFile(qv.Drive('C') / "elsewhere" / "linked.txt", "behind a link");
    fs::create_directory_symlink(qv.Drive('C') / "elsewhere", src / "Linked folder");
    SetMtime(src / kDeep / "notes.txt", 1'500'000'000, 123456789);
  }
  // The files a copy of the tree must hold, by path below its top.
  static std::set<std::string> Copied() {
    return {"top.txt", "Summer holiday in Portugal 2023/IMG_0001 the first.jpg",
            kDeep + "/IMG_0002 a much longer name than DOS ever held.jpg", kDeep + "/notes.txt"};
  }
  static std::set<std::string> Files(const std::map<std::string, EntryFacts>& tree) {
    std::set<std::string> files;
    for (const auto& [path, facts] : tree) {
      if (!facts.folder && !facts.link) files.insert(path);
    }
    return files;
  }
  QvRun qv;
  fs::path src;
};

TEST_F(Tree, CopiesEveryFolderWithItsFilesAndEmptyOnesToo) {
  TmpfsMount disk(qv.Drive('C') / "disk", "size=4m");
  QV_REQUIRE_MOUNT(disk);
  qv.MapDrive('D', disk.path());
  const auto before = SnapshotTree(src);
  ASSERT_EQ(qv.Run({"c:\\tree\\*.*", "d:\\copy", "/e", "/y"}), 0) << qv.Text();
  const fs::path copy = disk.path() / "copy";
  const auto after = SnapshotTree(copy);
  EXPECT_EQ(Files(after), Copied()) << qv.Text();
  for (const std::string& file : Copied()) {
    EXPECT_EQ(after.at(file).bytes, before.at(file).bytes) << file;
    EXPECT_EQ(after.at(file).mtimeNs, before.at(file).mtimeNs) << file;
  }
  EXPECT_TRUE(fs::is_directory(copy / "Empty folder"));
  EXPECT_FALSE(fs::exists(copy / ".cache"));
  EXPECT_FALSE(fs::exists(copy / "Linked folder"));
  EXPECT_EQ(SnapshotTree(src), before);
  // Lines show the path below the source folder; the link is named.
  EXPECT_NE(qv.FindRow("\\IMG_0001 the first.jpg     -> D:\\...\\IMG_0001"), 0) << qv.Text();
  EXPECT_NE(qv.FindRow("qv : Linked folder\\  is a link to a folder: not copied"), 0) << qv.Text();
  EXPECT_NE(qv.FindRow("      4 file(s) copied"), 0) << qv.Text();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_LE(qv::Utf8Length(qv.Row(row)), 79u) << qv.Row(row);
  }

  // Another mask: only its files, and only the folders that hold them.
  QvRun txt;
  txt.MapDrive('D', disk.path());
  WriteFile(txt.Drive('C') / "t" / "a" / "b" / "x.txt", "x");
  WriteFile(txt.Drive('C') / "t" / "c" / "y.jpg", "y");
  ASSERT_EQ(txt.Run({"c:\\t\\*.txt", "d:\\", "/e"}), 0) << txt.Text();
  EXPECT_EQ(ReadFile(disk.path() / "a" / "b" / "x.txt"), "x");
  EXPECT_FALSE(fs::exists(disk.path() / "c"));
}

// Across file systems a move copies, then deletes each source and the
// folders it emptied; what it left (hidden entries, a link) stays.
TEST_F(Tree, AMoveAcrossFileSystemsLeavesNothingItCopied) {
  TmpfsMount disk(qv.Drive('C') / "disk", "size=4m");
  QV_REQUIRE_MOUNT(disk);
  qv.MapDrive('D', disk.path());
  const auto before = SnapshotTree(src);
  ASSERT_EQ(qv.Run({"c:\\tree\\*.*", "d:\\", "/e", "/m"}), 0) << qv.Text();
  EXPECT_EQ(Files(SnapshotTree(disk.path())), Copied());
  for (const std::string& file : Copied()) {
    EXPECT_EQ(ReadFile(disk.path() / file), before.at(file).bytes) << file;
  }
  std::set<std::string> left;
  for (const auto& [path, facts] : SnapshotTree(src)) left.insert(path);
  EXPECT_EQ(left, (std::set<std::string>{".cache", ".cache/state.txt", "Linked folder",
                                         "Summer holiday in Portugal 2023",
                                         "Summer holiday in Portugal 2023/.hidden.txt"}));
  EXPECT_EQ(ReadFile(qv.Drive('C') / "elsewhere" / "linked.txt"), "behind a link");
}

// With /F the whole tree is fitted, largest first: every file lands on
// exactly one image, in its folder, and each image is clean.
TEST_F(Tree, FittedOntoASeriesOfImagesEachFileOnceInItsFolder) {
  const std::string missing = MissingFatTools();
  if (!missing.empty()) GTEST_SKIP() << missing;
  const fs::path disks = qv.Drive('C') / "disks";
  fs::create_directories(disks);
  qv.MapDrive('A', disks / "tree-1.img");
  const fs::path big = qv.Drive('C') / "big";
  std::map<std::string, std::string> files;
  for (int k = 0; k < 9; ++k) {
    const std::string path = "folder " + std::to_string(k % 3) + "/sub " + std::to_string(k % 2) +
                             "/part " + std::to_string(k) + ".bin";
    files[path] = Pattern(250000 + 40000 * static_cast<size_t>(k), static_cast<unsigned>(k));
    WriteFile(big / path, files[path]);
  }
  qv.keys.Type("xxxx");
  ASSERT_EQ(qv.Run({"c:\\big\\*.*", "a:\\", "/e", "/f"}), 0) << qv.Text();
  std::map<std::string, int> found;
  int images = 0;
  for (int n = 1; fs::exists(disks / ("tree-" + std::to_string(n) + ".img")); ++n) {
    const fs::path image = disks / ("tree-" + std::to_string(n) + ".img");
    ++images;
    const CommandResult fsck = CheckImage(image);
    EXPECT_EQ(fsck.exitCode, 0) << image << fsck.output;
    for (const auto& [path, letters] : ImageEntries(image)) {
      const std::string relative = path.substr(3);
      if (files.count(relative) == 0) continue;
      ++found[relative];
      EXPECT_EQ(ImageFile(image, path), files[relative]) << relative;
    }
  }
  EXPECT_GE(images, 2);
  for (const auto& [path, bytes] : files) EXPECT_EQ(found[path], 1) << path;
}

// Each new folder takes a cluster of the diskette: once the folders of the
// files that did not fit have used the last one, a folder that cannot be
// made is no room for its file, which goes onto the next diskette.
TEST_F(Tree, AFolderWithoutRoomSendsItsFileToTheNextDiskette) {
  const std::string missing = MissingFatTools();
  if (!missing.empty()) GTEST_SKIP() << missing;
  const fs::path disks = qv.Drive('C') / "disks";
  fs::create_directories(disks);
  qv.MapDrive('A', disks / "many-1.img");
  const fs::path many = qv.Drive('C') / "many";
  constexpr int kFolders = 170;  // 9,000 bytes and a folder each: 19 clusters, 150 a diskette
  for (int k = 0; k < kFolders; ++k) {
    WriteFile(many / ("d" + std::to_string(k)) / "f.bin", Pattern(9000, static_cast<unsigned>(k)));
  }
  qv.keys.Type("xxxx");
  ASSERT_EQ(qv.Run({"c:\\many\\*.*", "a:\\", "/e", "/f"}), 0) << qv.Text();
  int found = 0;
  for (int n = 1; fs::exists(disks / ("many-" + std::to_string(n) + ".img")); ++n) {
    const fs::path image = disks / ("many-" + std::to_string(n) + ".img");
    const CommandResult fsck = CheckImage(image);
    EXPECT_EQ(fsck.exitCode, 0) << image << fsck.output;
    for (const auto& [path, letters] : ImageEntries(image)) {
      if (path.ends_with("/f.bin")) ++found;
    }
  }
  EXPECT_EQ(found, kFolders);
}

// A dry run of a tree: nothing made or changed in either tree, times too.
TEST_F(Tree, ADryRunChangesNeitherTree) {
  const fs::path target = qv.Drive('D');
  WriteFile(target / "top.txt", "older");
  const auto before = std::make_pair(SnapshotTree(src), SnapshotTree(target));
  ASSERT_EQ(qv.Run({"c:\\tree\\*.*", "d:\\", "/e", "/l", "/m"}), 0) << qv.Text();
  EXPECT_EQ(std::make_pair(SnapshotTree(src), SnapshotTree(target)), before);
  EXPECT_NE(qv.FindRow("      3 file(s) would be moved"), 0) << qv.Text();
  EXPECT_NE(qv.FindRow("top.txt"), 0);
  EXPECT_TRUE(qv.Row(qv.FindRow("top.txt")).ends_with("Exists")) << qv.Text();
}

// /E /U twice: the second run copies nothing.
TEST_F(Tree, UpdatedTwiceTheSecondRunCopiesNothing) {
  ASSERT_EQ(qv.Run({"c:\\tree\\*.*", "d:\\", "/e", "/u"}), 0) << qv.Text();
  EXPECT_NE(qv.FindRow("      4 file(s) copied"), 0) << qv.Text();
  const auto before = SnapshotTree(qv.Drive('D'));
  ASSERT_EQ(qv.Run({"c:\\tree\\*.*", "d:\\", "/e", "/u"}), 0) << qv.Text();
  EXPECT_EQ(qv.FindRow("Copied"), 0) << qv.Text();
  EXPECT_NE(qv.FindRow("      4 file(s) skipped"), 0) << qv.Text();
  EXPECT_EQ(SnapshotTree(qv.Drive('D')), before);
}

// A tree is never copied into itself, nor into a folder it lies in: refused
// before anything is made.
TEST_F(Tree, ATreeIntoItselfIsRefusedBeforeAnything) {
  const struct {
    std::vector<std::string> args;
  } cases[] = {
      {{"c:\\tree\\*.*", "c:\\tree\\Empty folder\\new", "/e", "/y"}},
      {{"c:\\tree\\*.*", "c:\\tree\\copy", "/e", "/y"}},
      {{"c:\\tree\\Summer holiday in Portugal 2023\\*.*", "c:\\tree", "/e"}},
      {{"c:\\tree\\*.*", "c:\\tree\\Linked folder\\..\\Empty folder", "/e"}},
  };
  const auto before = SnapshotTree(qv.Drive('C'));
  for (const auto& c : cases) {
    EXPECT_EQ(qv.Run(c.args), 4) << c.args[1] << qv.Text();
    EXPECT_NE(qv.Text().find("and the source folder lie in one tree"), std::string::npos)
        << qv.Text();
    EXPECT_EQ(SnapshotTree(qv.Drive('C')), before) << c.args[1];
  }
  // Through a link the path names other folders than those that hold the
  // tree: where a folder lies is asked of the folders themselves.
  fs::create_directory_symlink(src / "Empty folder", qv.Drive('C') / "into");
  const std::vector<std::string> throughALink[] = {
      {"c:\\tree\\*.*", "c:\\into", "/e", "/y"},
      {"c:\\tree\\*.*", "c:\\into\\new", "/e", "/y"},
      {"c:\\into\\*.*", "c:\\tree", "/e", "/y"},
  };
  const auto withTheLink = SnapshotTree(qv.Drive('C'));
  for (const auto& args : throughALink) {
    EXPECT_EQ(qv.Run(args), 4) << args[1] << qv.Text();
    EXPECT_EQ(SnapshotTree(qv.Drive('C')), withTheLink) << args[1];
  }
  fs::remove(qv.Drive('C') / "into");
  // A sibling folder is no part of the tree.
  EXPECT_EQ(qv.Run({"c:\\tree\\Summer holiday in Portugal 2023\\*.*", "c:\\other", "/e", "/y"}), 0)
      << qv.Text();
}

// A file at the target where a folder of the tree must stand stops only the
// files of that folder; it is left as it is.
TEST_F(Tree, AFileWhereAFolderMustStandStopsOnlyItsFiles) {
  WriteFile(qv.Drive('D') / "Summer holiday in Portugal 2023", "a file");
  EXPECT_EQ(qv.Run({"c:\\tree\\*.*", "d:\\", "/e"}), 5) << qv.Text();
  EXPECT_EQ(ReadFile(qv.Drive('D') / "Summer holiday in Portugal 2023"), "a file");
  EXPECT_EQ(ReadFile(qv.Drive('D') / "top.txt"), "top");
  EXPECT_TRUE(fs::is_directory(qv.Drive('D') / "Empty folder"));
  EXPECT_NE(qv.Text().find(": a file has the name of its folder"), std::string::npos) << qv.Text();
  EXPECT_NE(qv.FindRow("      3 file(s) not done"), 0) << qv.Text();
}

// A folder mounted inside its own tree is walked once: the walk ends, and
// the folder met again is named.
TEST_F(Tree, AFolderMountedInsideItselfIsWalkedOnce) {
  const fs::path loop = src / "Empty folder";
  const std::string mount = "mount --bind " + Quoted(src.string()) + " " + Quoted(loop.string());
  if (std::system((mount + " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "needs a bind mount (root)";
  }
  const int status = qv.Run({"c:\\tree\\*.txt", "d:\\", "/e"});
  std::system(("umount " + Quoted(loop.string())).c_str());
  EXPECT_EQ(status, 0) << qv.Text();
  EXPECT_NE(qv.FindRow("qv : Empty folder\\  is a folder met before in the tree: not copied"), 0)
      << qv.Text();
  EXPECT_EQ(ReadFile(qv.Drive('D') / kDeep / "notes.txt"), "notes");
  EXPECT_FALSE(fs::exists(qv.Drive('D') / "Empty folder"));
}

// A folder that cannot be read is named on its line; the rest is copied and
// the run ends as not done.
TEST_F(Tree, AnUnreadableFolderIsNamedAndTheRunGoesOn) {
  struct Refusing : CountingFileServices {
    using CountingFileServices::CountingFileServices;
    std::string FindFirst(const std::string& mask, int attributes) override {
      if (mask.find("D\u00eda uno") != std::string::npos) throw qv::DosError(70);
      return CountingFileServices::FindFirst(mask, attributes);
    }
  };
  qv.wrapFiles = [](qv::FileServices& real) { return std::make_unique<Refusing>(real); };
  EXPECT_EQ(qv.Run({"c:\\tree\\*.*", "d:\\", "/e"}), 5) << qv.Text();
  EXPECT_NE(qv.Text().find("la playa\\  cannot be read (70): not copied"), std::string::npos)
      << qv.Text();
  EXPECT_EQ(ReadFile(qv.Drive('D') / "top.txt"), "top");
  EXPECT_TRUE(
      fs::exists(qv.Drive('D') / "Summer holiday in Portugal 2023" / "IMG_0001 the first.jpg"));
}

}  // namespace
}  // namespace qvtest
