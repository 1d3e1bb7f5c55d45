// Damaged diskette images: a clear error that names the drive and the
// image, and not one byte written, whether the image is read or written.

#include <gtest/gtest.h>

#include <functional>

#include "support/fat_tools.h"
#include "support/qv_run.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// Where mkfs.fat puts things on a 1.44 MB diskette.
constexpr size_t kFat = 512;
// Each of the two FAT copies takes 9 sectors.
constexpr size_t kFatBytes = 9 * 512;
// The root directory follows the boot sector and both FAT copies: 1 + 2 * 9 = 19 sectors.
constexpr size_t kRoot = 19 * 512;

// Finds the byte offset of a root entry by its 11-byte name field, padded with blanks and without
// the dot: "A       TXT". The root has 224 entries of 32 bytes.
size_t SlotOf(const std::string& image, const std::string& name11) {
  for (size_t at = kRoot; at < kRoot + 224 * 32; at += 32) {
    if (image.compare(at, 11, name11) == 0) return at;
  }
  // This records the failure but does not stop the test, so an offset inside the image is still
  // returned.
  ADD_FAILURE() << name11 << " not in the root";
  return kRoot;
}

// Low byte first. The casts matter where char is signed: a byte such as 0xF0 would otherwise
// spread ones into the high byte.
unsigned Get16(const std::string& image, size_t at) {
  return static_cast<uint8_t>(image[at]) | static_cast<uint8_t>(image[at + 1]) << 8;
}

void Put16(std::string& image, size_t at, unsigned value) {
  image[at] = static_cast<char>(value & 0xFF);
  image[at + 1] = static_cast<char>(value >> 8);
}

// Bytes 26 and 27 of a directory entry hold the first cluster.
unsigned FirstCluster(const std::string& image, const std::string& name11) {
  return Get16(image, SlotOf(image, name11) + 26);
}

// Both FAT copies, or one of them.
void SetFat(std::string& image, unsigned cluster, unsigned value, int only = -1) {
  for (size_t fat : {kFat, kFat + kFatBytes}) {
    if (only >= 0 && fat != kFat + kFatBytes * static_cast<size_t>(only)) continue;
    // Entries are 12 bits wide, so an entry starts at one and a half times its cluster: cluster 5
    // at byte 5 + 2 = 7.
    const size_t at = fat + cluster + cluster / 2;
    unsigned pair = Get16(image, at);
    // An odd cluster owns the upper 12 bits of the pair and an even one the lower 12. The four
    // bits left over belong to a neighbouring entry and must be kept. The value must fit 12 bits.
    pair = cluster % 2 ? (pair & 0x000F) | value << 4 : (pair & 0xF000) | value;
    Put16(image, at, pair);
  }
}

// One way to break the image: apply edits the bytes in place, and message is the text expected
// after the drive and image name.
struct Damage {
  const char* what;
  std::function<void(std::string&)> apply;
  const char* message;
};

// A sound image made by mkfs.fat and mtools: A.TXT and B.TXT in the root,
// and a folder SUB.
class DamagedImage : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = MissingFatTools();
    // Skipping in SetUp keeps the test body from running, so the tests below can count on a filled
    // image.
    if (!missing.empty()) GTEST_SKIP() << missing;
    fs::create_directories(c / "data");
    // With clusters of 512 bytes, 3000 bytes take six, and the 1000 bytes of B.TXT take two. The
    // tests rely on A.TXT lying in consecutive clusters, a to a + 5.
    WriteFile(c / "data" / "A.TXT", Pattern(3000, 1));
    WriteFile(c / "data" / "B.TXT", Pattern(1000, 2));
    WriteFile(c / "data" / "NEW.TXT", "new");
    const fs::path good = c / "good.img";
    MakeImage(good, 1440);
    ASSERT_EQ(RunCommand("mmd -i " + Quoted(good.string()) + " ::/SUB").exitCode, 0);
    PutOnImage(good, c / "data" / "A.TXT", "::/A.TXT");
    PutOnImage(good, c / "data" / "B.TXT", "::/B.TXT");
    sound = ReadFile(good);
  }

  // Must stay declared before c, whose initializer asks it for the drive's directory.
  QvRun setup;
  const fs::path c = setup.Drive('C');
  std::string sound;
};

TEST_F(DamagedImage, ClearErrorWithTheDriveAndNothingWritten) {
  const unsigned a = FirstCluster(sound, "A       TXT");
  const unsigned sub = FirstCluster(sound, "SUB        ");

  // The loop links A.TXT's last cluster, a + 5, to its first; the crossing starts B.TXT at A.TXT's
  // third. Offset 30 is the upper half of neither cluster nor name but of the 32-bit size: 80
  // there adds 80 * 65536 bytes, far beyond six clusters. Cluster 0xF00 is 3840, more than a
  // diskette of 2880 sectors can have, while 2000 exists but is unused.
  const Damage table[] = {
      {"no boot sector", [](std::string& s) { s[0] = 0; }, "no boot sector"},
      {"sector size 0", [](std::string& s) { Put16(s, 11, 0); },
       "the boot sector's disk parameters are not valid"},
      {"cut short", [](std::string& s) { s.resize(700000); }, "the image is shorter than its disk"},
      {"chain loops", [&](std::string& s) { SetFat(s, a + 5, a); }, "FAT chains loop or cross"},
      {"chains cross", [&](std::string& s) { Put16(s, SlotOf(s, "B       TXT") + 26, a + 2); },
       "FAT chains loop or cross"},
      {"size beyond the chain",
       [&](std::string& s) { Put16(s, SlotOf(s, "A       TXT") + 30, 80); },
       "a file is longer than its FAT chain"},
      {"chain leaves the disk", [&](std::string& s) { SetFat(s, a, 0xF00); },
       "a FAT chain leaves the disk"},
      {"chain runs into a free cluster", [&](std::string& s) { SetFat(s, a, 2000); },
       "a FAT chain runs into a free cluster"},
      {"directory that never ends", [&](std::string& s) { SetFat(s, sub, sub); },
       "FAT chains loop or cross"},
      {"4096-byte sectors", [](std::string& s) { Put16(s, 11, 4096); },
       "the disk's sectors are not of 512 bytes"},
      {"a FAT32 boot sector",
       [](std::string& s) {
         // A FAT32 boot sector has zero both for the root entries at offset 17 and for the 16-bit
         // FAT size at offset 22.
         Put16(s, 17, 0);
         Put16(s, 22, 0);
       },
       "the disk is not a FAT12 diskette"},
      {"a file with the directory bit",
       [&](std::string& s) { s[SlotOf(s, "A       TXT") + 11] = 0x10; },
       "a file is marked as a directory"},
      {"FAT copies that differ, neither sound",
       [&](std::string& s) {
         // Each copy gets a different fault, so choosing the other one cannot help.
         SetFat(s, a, 0xF00, 0);
         SetFat(s, a, 2000, 1);
       },
       "the FAT copies differ and none fits the directories"},
  };
  for (const Damage& damage : table) {
    SCOPED_TRACE(damage.what);
    std::string bytes = sound;
    damage.apply(bytes);
    const fs::path image = c / "bad.img";
    WriteFile(image, bytes);
    const std::string expected = std::string("A: bad.img: ") + damage.message;
    // First the image is the source, then the target; both must fail before any byte of it
    // changes.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"A:\\*.*", "C:\\data"}, {"C:\\data\\NEW.TXT", "A:\\"}}) {
      QvRun qv;
      qv.MapDrive('C', c);
      qv.MapDrive('A', image);
      EXPECT_EQ(qv.Run(args), 72) << qv.Text();
      EXPECT_NE(qv.FindRow(expected), 0) << qv.Text();
      EXPECT_NE(qv.FindRow("Disk error 72"), 0) << qv.Text();
      EXPECT_EQ(ReadFile(image), bytes) << "the image was written";
    }
  }
}

// A write torn between the FAT copies: the copy that fits the directory
// tree is used, whichever it is, and the next change writes it over the
// other.
TEST_F(DamagedImage, FatCopiesThatDifferAreSettledByTheDirectories) {
  const unsigned a = FirstCluster(sound, "A       TXT");
  for (int torn : {0, 1}) {
    SCOPED_TRACE(torn);
    // The copy that was being written lacks the file's chain.
    std::string bytes = sound;
    // Frees all six clusters of A.TXT in one copy only, while its directory entry still points to
    // them. Only the other copy fits that entry.
    for (unsigned cluster = a; cluster < a + 6; ++cluster) SetFat(bytes, cluster, 0, torn);
    const fs::path image = c / "torn.img";
    WriteFile(image, bytes);
    QvRun qv;
    qv.MapDrive('C', c);
    qv.MapDrive('A', image);
    // Without this, the A.TXT copied in the first pass would still be there in the second.
    fs::remove_all(c / "out");
    fs::create_directories(c / "out");
    ASSERT_EQ(qv.Run({"A:\\A.TXT", "C:\\out"}), 0) << qv.Text();
    EXPECT_EQ(ReadFile(c / "out" / "A.TXT"), Pattern(3000, 1));
    EXPECT_EQ(ReadFile(image), bytes) << "reading wrote the image";
    ASSERT_EQ(qv.Run({"C:\\data\\NEW.TXT", "A:\\"}), 0) << qv.Text();
    // The run that added NEW.TXT must have left the two copies alike and A.TXT's chain whole.
    const CommandResult fsck = CheckImage(image);
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    EXPECT_EQ(ImageFile(image, "::/A.TXT"), Pattern(3000, 1));
    EXPECT_EQ(ImageFile(image, "::/NEW.TXT"), "new");
  }
}

}  // namespace
}  // namespace qvtest
