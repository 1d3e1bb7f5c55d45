// Drives mapped onto diskette images, checked by independent readers:
// fsck.fat must find nothing to mend, and mtools must see exactly what qv
// wrote; images made by mkfs.fat and mcopy must read back byte for byte.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <ctime>
#include <functional>

#include "run/run.h"
#include "support/fat_tools.h"
#include "support/qv_run.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// Fixture for tests that write to a drive backed by an image file. The images and the source files
// both live under the host folder mapped as C:, but in separate folders, so a copy of C:\data\*.*
// never picks up an image. Each test chooses its image and maps it as A: before it runs anything.
class ImageDrive : public ::testing::Test {
 protected:
  // A skip raised here keeps the test body from running, so the paths below may stay unset when
  // the tools are missing.
  void SetUp() override {
    const std::string missing = MissingFatTools();
    if (!missing.empty()) GTEST_SKIP() << missing;
    disks = qv.Drive('C') / "disks";
    fs::create_directories(disks);
    src = qv.Drive('C') / "data";
    fs::create_directories(src);
  }
  void MapImage(const fs::path& image) { qv.MapDrive('A', image); }
  void ExpectClean(const fs::path& image) {
    const CommandResult fsck = CheckImage(image);
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
  }
  // Turns a local date and time into the host's time stamp. The tm fields count years from 1900
  // and months from 0, so 2001-02 becomes 101 and 1. The -1 leaves it to mktime to work out
  // whether summer time applies on that date.
  static time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::mktime(&local);
  }

  // Owns the host folder behind C:, in which the two paths below lie. A test that starts another
  // QvRun maps that one's C: onto this folder to see the same files.
  QvRun qv;
  fs::path disks;
  fs::path src;
};

TEST_F(ImageDrive, WritesWhatFsckAndMtoolsSee) {
  // One file per case: a plain 8.3 name, an 8.3 name in small letters, a name that needs an alias,
  // a name outside ASCII, a file to be made read-only, and one with no data at all. The 70000
  // bytes take 137 clusters of 512, so a long cluster chain is covered too.
  const std::map<std::string, std::string> files = {
      {"README.TXT", "short and upper case"},
      {"notes.txt", "small letters need a long name"},
      {"A long name with spaces.text", Pattern(70000, 3)},
      {"Größe.txt", "not ASCII"},
      {"locked.doc", Pattern(1500, 4)},
      {"empty.dat", ""},
  };
  for (const auto& [name, contents] : files) WriteFile(src / name, contents);
  // With the owner's write permission gone the host file is read-only, which the image has to show
  // as the R in "AR" below.
  fs::permissions(src / "locked.doc", fs::perms::owner_read | fs::perms::group_read);
  // The odd second is deliberate: an even one would come back unchanged and not show the rounding.
  const time_t stamp = LocalTime(2001, 2, 3, 4, 5, 7);
  // Access time first, then modification time. They are set after the file is written, since
  // writing would move the modification time on again.
  const timespec times[2] = {{stamp, 0}, {stamp, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (src / "notes.txt").c_str(), times, 0), 0);

  const fs::path image = disks / "new.img";
  MapImage(image);
  ASSERT_EQ(qv.Run({"C:\\data\\*.*", "A:\\BACKUP", "/y"}), 0) << qv.Text();

  ASSERT_TRUE(fs::exists(image));
  // 2880 sectors of 512 bytes: the run made the image file itself, at the full size of a 1.44 MB
  // diskette.
  EXPECT_EQ(fs::file_size(image), 1474560u);
  ExpectClean(image);
  // The map describes the whole image, so comparing it for equality also catches entries that
  // should not be there. The folder stands with no attribute letters.
  std::map<std::string, std::string> expected = {{"::/BACKUP", ""}};
  for (const auto& [name, contents] : files) {
    expected["::/BACKUP/" + name] = name == "locked.doc" ? "AR" : "A";
    EXPECT_EQ(ImageFile(image, "::/BACKUP/" + name), contents) << name;
  }
  EXPECT_EQ(ImageEntries(image), expected);
  // The 30 in the expected line is the length of the text put into notes.txt.
  const CommandResult listing =
      RunCommand("mdir" + std::string(" -i ") + Quoted(image.string()) + " ::/BACKUP");
  // Two-second steps: 04:05:07 is stored as 04:05:06. Small letters of a
  // short name are its case flags, not a long name.
  EXPECT_NE(listing.output.find("notes    txt        30 2001-02-03   4:05"), std::string::npos)
      << listing.output;
  EXPECT_NE(listing.output.find("README   TXT"), std::string::npos) << listing.output;
  // The alias of the long name drops the spaces, keeps six letters before ~1 and cuts the
  // extension to three: "A long name with spaces.text" gives ALONGN~1.TEX. The alias of notes.txt
  // has no ~1, as the name fits 8.3 as it is.
  const CommandResult shortNames =
      RunCommand("mshortname -i " + Quoted(image.string()) +
                 " ::/BACKUP ::/BACKUP/notes.txt '::/BACKUP/A long name with spaces.text'");
  EXPECT_EQ(shortNames.output, "::/BACKUP\n::/BACKUP/NOTES.TXT\n::/BACKUP/ALONGN~1.TEX\n");

  // Copied back to the host: the same bytes, read-only again, the time
  // to the two seconds the diskette keeps.
  fs::create_directories(qv.Drive('C') / "back");
  // A separate run has to find everything in the image file, not in what the first run still holds
  // in memory.
  QvRun again;
  again.MapDrive('C', qv.Drive('C'));
  again.MapDrive('A', image);
  ASSERT_EQ(again.Run({"A:\\BACKUP\\*.*", "C:\\back"}), 0) << again.Text();
  for (const auto& [name, contents] : files)
    EXPECT_EQ(ReadFile(qv.Drive('C') / "back" / name), contents);
  EXPECT_EQ(
      fs::status(qv.Drive('C') / "back" / "locked.doc").permissions() & fs::perms::owner_write,
      fs::perms::none);
  struct stat info {};
  ASSERT_EQ(stat((qv.Drive('C') / "back" / "notes.txt").c_str(), &info), 0);
  // Second 7 was stored as 6, hence one second less than the stamp set on the source.
  EXPECT_EQ(info.st_mtime, stamp - 1);
}

// mkfs.fat images of every standard size, filled by mcopy, are sources
// byte for byte and take new files as they are.
TEST_F(ImageDrive, ReadsAndWritesImagesOfEveryStandardSize) {
  WriteFile(src / "long file name.text", Pattern(9000, 1));
  WriteFile(src / "SUBFILE.BIN", Pattern(40000, 2));
  WriteFile(src / "locked.txt", "read only");
  WriteFile(src / "secret.txt", "hidden");
  for (int kilobytes : {360, 720, 1200, 1440, 2880}) {
    SCOPED_TRACE(kilobytes);
    const fs::path image = disks / ("size" + std::to_string(kilobytes) + ".img");
    MakeImage(image, kilobytes);
    ASSERT_EQ(RunCommand("mmd -i " + Quoted(image.string()) + " ::/Sub").exitCode, 0);
    PutOnImage(image, src / "long file name.text", "::/long file name.text");
    PutOnImage(image, src / "SUBFILE.BIN", "::/Sub/SUBFILE.BIN");
    PutOnImage(image, src / "locked.txt", "::/locked.txt");
    PutOnImage(image, src / "secret.txt", "::/secret.txt");
    ASSERT_EQ(RunCommand("mattrib -i " + Quoted(image.string()) + " +r ::/locked.txt").exitCode, 0);
    ASSERT_EQ(RunCommand("mattrib -i " + Quoted(image.string()) + " +h ::/secret.txt").exitCode, 0);

    // A folder per size: files copied from the image before would otherwise be existing targets
    // here, and could pass for this image's.
    const fs::path out = qv.Drive('C') / ("out" + std::to_string(kilobytes));
    fs::create_directories(out);
    QvRun reader;
    reader.MapDrive('C', qv.Drive('C'));
    reader.MapDrive('A', image);
    // Without an option for subfolders only the root's files are copied; SUBFILE.BIN follows in
    // its own run below, through SUB in capitals for a folder made as Sub.
    ASSERT_EQ(reader.Run({"A:\\*.*", "C:\\out" + std::to_string(kilobytes)}), 0) << reader.Text();
    EXPECT_EQ(ReadFile(out / "long file name.text"), Pattern(9000, 1));
    EXPECT_EQ(ReadFile(out / "locked.txt"), "read only");
    EXPECT_EQ(fs::status(out / "locked.txt").permissions() & fs::perms::owner_write,
              fs::perms::none);
    EXPECT_FALSE(fs::exists(out / "secret.txt")) << "a hidden file is not listed";
    ASSERT_EQ(reader.Run({"A:\\SUB\\*.*", "C:\\out" + std::to_string(kilobytes)}), 0)
        << reader.Text();
    EXPECT_EQ(ReadFile(out / "SUBFILE.BIN"), Pattern(40000, 2));

    // And written: a new file into the subfolder, one replaced at the root.
    QvRun writer;
    writer.MapDrive('C', qv.Drive('C'));
    writer.MapDrive('A', image);
    // Both the length and the pattern differ from what the image holds, so neither the old
    // contents nor a mix of old and new can pass the check. The file also grows, from 9000 to
    // 12000 bytes, and needs more clusters than it had.
    WriteFile(src / "long file name.text", Pattern(12000, 9));
    ASSERT_EQ(writer.Run({"C:\\data\\long*.*", "A:\\", "/k"}), 0) << writer.Text();
    ASSERT_EQ(writer.Run({"C:\\data\\locked.txt", "A:\\Sub\\", "/k"}), 0) << writer.Text();
    ExpectClean(image);
    EXPECT_EQ(ImageFile(image, "::/long file name.text"), Pattern(12000, 9));
    EXPECT_EQ(ImageFile(image, "::/Sub/locked.txt"), "read only");
    EXPECT_EQ(ImageFile(image, "::/Sub/SUBFILE.BIN"), Pattern(40000, 2));
    // The hidden file was no part of either copy and must keep its attributes.
    EXPECT_EQ(ImageEntries(image).at("::/secret.txt"), "AH");
    // Puts back the contents the next size starts from: its image is filled from this file and
    // read back against the same pattern.
    WriteFile(src / "long file name.text", Pattern(9000, 1));
  }
}

// Every operation a run makes, straight on the drive; names by either the
// long name or the alias.
TEST_F(ImageDrive, FileServicesWorkByLongNameAndAlias) {
  const fs::path image = disks / "ops.img";
  MapImage(image);
  qv.Inside([&](qv::Run& run) {
    qv::FileServices& files = run.files;
    // Of the 2880 sectors, 1 is the boot sector, 18 hold the two FATs and 14 the root directory
    // (224 entries of 32 bytes), which leaves 2847 clusters of one sector.
    EXPECT_EQ(files.FreeBytes("A:"), 2847u * 512);
    const std::string text = Pattern(1000, 5);
    auto out = files.CreatePending("A:\\Quarterly Report.txt");
    out->Handle().Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    out->Commit(qv::ReplaceRule::Nothing);
    // 1000 bytes round up to two clusters. The entry itself costs nothing, as the root directory
    // lies outside the data area.
    EXPECT_EQ(files.FreeBytes("A:"), 2845u * 512);
    EXPECT_TRUE(files.Exists("A:\\QUARTE~1.TXT"));
    EXPECT_TRUE(files.Exists("a:\\quarterly report.TXT"));
    EXPECT_EQ(files.FileSize("A:\\QUARTE~1.TXT"), 1000);
    // A search answers with the long name in the case it was created with, even though the pattern
    // is in capitals; an empty string means there are no more matches.
    EXPECT_EQ(files.FindFirst("A:\\*.TXT", 0), "Quarterly Report.txt");
    EXPECT_EQ(files.FindNext(), "");

    files.MakeDirectory("A:\\Old Reports");
    // Names that differ only in case are the same name, so the second folder collides with the
    // first.
    EXPECT_THROW(files.MakeDirectory("A:\\OLD REPORTS"), qv::DosError);
    files.ChangeDirectory("A:\\old reports");
    // The path comes back as the folder was named, not as it was typed in the call before.
    EXPECT_EQ(files.CurrentDirectory("A"), "A:\\Old Reports");
    // A rename across folders moves the entry. From here on "A:Q1.TXT", with no backslash after
    // the colon, is looked up in the current directory, \Old Reports.
    files.RenameFile("A:\\Quarterly Report.txt", "A:\\Old Reports\\Q1.TXT");
    EXPECT_FALSE(files.Exists("A:\\Quarterly Report.txt"));
    EXPECT_TRUE(files.Exists("A:Q1.TXT"));
    // One path goes through the folder's alias, the other is relative; both must resolve to one
    // entry.
    EXPECT_TRUE(files.SameEntry("A:\\OLDREP~1\\q1.txt", "A:Q1.TXT"));

    files.SetAttributes("A:Q1.TXT", qv::FileAttributes{qv::attr::kHidden | qv::attr::kReadOnly});
    EXPECT_FALSE(files.Exists("A:Q1.TXT")) << "hidden";
    EXPECT_EQ(files.FindFirst("A:*.*", 0), "");
    // Hidden files turn up only when the search asks for that attribute.
    EXPECT_EQ(files.FindFirst("A:*.*", qv::attr::kHidden), "Q1.TXT");
    // EXPECT_THROW would check only the type of the exception; catching it here lets the error
    // number be compared, and ADD_FAILURE covers the case where nothing is thrown.
    try {
      files.DeleteFile("A:Q1.TXT");
      ADD_FAILURE() << "a read-only file was deleted";
    } catch (const qv::DosError& error) {
      EXPECT_EQ(error.number(), qv::err::kPermissionDenied);
    }
    // The read-only attribute has to go first, or the delete is refused as above.
    files.SetAttributes("A:Q1.TXT", qv::FileAttributes::Cleared());
    files.DeleteFile("A:Q1.TXT");
    EXPECT_EQ(files.FreeBytes("A:\\"), 2846u * 512) << "only the folder's cluster is used";
    try {
      // The folder is what is missing, so the error concerns the path and not the file.
      files.OpenRead("A:\\nowhere\\x.txt");
      ADD_FAILURE();
    } catch (const qv::DosError& error) {
      EXPECT_EQ(error.number(), qv::err::kPathNotFound);
    }
    try {
      // The name is refused when the pending file is created, before there is any data to write.
      files.CreatePending("A:\\bad:name.txt");
      ADD_FAILURE();
    } catch (const qv::DosError& error) {
      EXPECT_EQ(error.number(), qv::err::kBadFileName);
    }
  });
  ExpectClean(image);
  EXPECT_EQ(ImageEntries(image), (std::map<std::string, std::string>{{"::/Old Reports", ""}}));
}

// Only a folder that holds nothing but "." and ".." goes, with every
// cluster it had (one that grew past its first too); a move of a whole tree
// off an image leaves none of the folders it emptied.
TEST_F(ImageDrive, AnEmptyFolderIsRemovedWithItsClusters) {
  const fs::path image = disks / "folders.img";
  MapImage(image);
  qv.Inside([&](qv::Run& run) {
    qv::FileServices& files = run.files;
    // Taken before any folder exists, so that the figure at the end shows whether every cluster
    // came back.
    const uint64_t blank = files.FreeBytes("A:");
    files.MakeDirectory("A:\\Full");
    files.MakeDirectory("A:\\Full\\Inner");
    files.MakeDirectory("A:\\Grown");
    const auto grownFile = [](int i) {
      return "A:\\Grown\\a long name number " + std::to_string(i) + ".txt";
    };
    // Each name of 24 or 25 characters takes two long-name slots and one short one. Forty of them
    // with "." and ".." make 122 slots, 3904 bytes, so the folder needs eight clusters. The files
    // are empty and take no clusters of their own.
    for (int i = 0; i < 40; ++i)
      files.CreatePending(grownFile(i))->Commit(qv::ReplaceRule::Nothing);
    for (int i = 0; i < 40; ++i) files.DeleteFile(grownFile(i));
    // Deleting the files does not shrink the folder. More than three clusters are in use, and Full
    // and Inner account for one each, so Grown must hold at least two.
    EXPECT_LT(files.FreeBytes("A:"), blank - 3 * 512) << "Grown has more than one cluster";
    files.CreatePending("A:\\plain.txt")->Commit(qv::ReplaceRule::Nothing);
    // A folder with something in it and the root are refused for what they are; a plain file is no
    // folder at all, so its path counts as not found.
    const struct {
      const char* path;
      int error;
    } refused[] = {{"A:\\Full", qv::err::kPermissionDenied},
                   {"A:\\", qv::err::kPermissionDenied},
                   {"A:\\plain.txt", qv::err::kPathNotFound}};
    for (const auto& c : refused) {
      try {
        files.RemoveDirectory(c.path);
        ADD_FAILURE() << c.path << " was removed";
      } catch (const qv::DosError& error) {
        EXPECT_EQ(error.number(), c.error) << c.path;
      }
    }
    files.ChangeDirectory("A:\\Full\\Inner");  // the current directory stays
    EXPECT_THROW(files.RemoveDirectory("A:\\Full\\Inner"), qv::DosError);
    // Leaving Inner lifts the refusal. The removals then go from the inside out, since Full can go
    // only once Inner has.
    files.ChangeDirectory("A:\\");
    EXPECT_TRUE(files.Exists("A:\\Full\\Inner"));
    files.RemoveDirectory("A:\\Full\\Inner");
    files.RemoveDirectory("A:\\full");
    files.RemoveDirectory("A:\\Grown");
    files.DeleteFile("A:\\plain.txt");
    EXPECT_FALSE(files.Exists("A:\\Full"));
    EXPECT_EQ(files.FreeBytes("A:"), blank);
    files.MakeDirectory("A:\\Full");  // the name is free again
  });
  ExpectClean(image);
  EXPECT_EQ(ImageEntries(image), (std::map<std::string, std::string>{{"::/Full", ""}}));

  WriteFile(src / "top.txt", "top");
  WriteFile(src / "Summer 2023" / "day one" / "IMG_0001.jpg", Pattern(3000, 1));
  WriteFile(src / "Summer 2023" / "notes.txt", "notes");
  fs::create_directories(src / "Empty folder");
  const fs::path tree = disks / "tree.img";
  MapImage(tree);
  ASSERT_EQ(qv.Run({"C:\\data\\*.*", "A:\\", "/e"}), 0) << qv.Text();
  // Moves the tree back to the host: each file is gone from the image once it is copied, and the
  // folders must follow, the one that was empty from the start included.
  ASSERT_EQ(qv.Run({"A:\\*.*", "C:\\back", "/e", "/m", "/y"}), 0) << qv.Text();
  EXPECT_EQ(ImageEntries(tree), (std::map<std::string, std::string>{})) << qv.Text();
  EXPECT_EQ(ReadFile(qv.Drive('C') / "back" / "Summer 2023" / "day one" / "IMG_0001.jpg"),
            Pattern(3000, 1));
  EXPECT_TRUE(fs::is_directory(qv.Drive('C') / "back" / "Empty folder"));
  ExpectClean(tree);
}

// A pending file has no entry until it is committed, follows the rule it
// is committed with, and leaves nothing behind when discarded.
TEST_F(ImageDrive, PendingFilesAndRenamesOverFollowTheirRule) {
  const fs::path image = disks / "pending.img";
  MapImage(image);
  auto write = [](qv::FileHandle& handle, const std::string& text) {
    handle.Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  };
  // Runs the body and returns the number of the DosError it throws, or 0 if it throws none. Other
  // exceptions pass through and fail the test.
  auto number = [](const std::function<void()>& body) {
    try {
      body();
    } catch (const qv::DosError& error) {
      return error.number();
    }
    return 0;
  };
  qv.Inside([&](qv::Run& run) {
    qv::FileServices& files = run.files;
    const uint64_t blank = files.FreeBytes("A:\\");
    auto old = files.CreatePending("A:\\Old Report.txt");
    write(old->Handle(), "old");
    old->Commit(qv::ReplaceRule::Nothing);

    // Same name as the committed file but for case, so each commit below meets an existing target.
    auto pending = files.CreatePending("A:\\old report.TXT");
    write(pending->Handle(), Pattern(5000, 1));
    // Hidden and system files are included in the search, so an entry that was merely kept out of
    // ordinary listings would be found too.
    EXPECT_EQ(files.FindFirst("A:\\*.*", qv::attr::kHidden | qv::attr::kSystem), "Old Report.txt");
    EXPECT_EQ(files.FindNext(), "") << "no entry before the commit";
    // The same pending file is committed three times under ever looser rules. A refused commit
    // must leave both it and the old file intact, or the last attempt would have nothing to put in
    // place.
    EXPECT_EQ(number([&] { pending->Commit(qv::ReplaceRule::Nothing); }), qv::err::kFileExists);
    files.SetAttributes("A:\\Old Report.txt", qv::FileAttributes{qv::attr::kReadOnly});
    EXPECT_EQ(number([&] { pending->Commit(qv::ReplaceRule::WritableFile); }),
              qv::err::kPermissionDenied);
    EXPECT_EQ(files.FileSize("A:\\Old Report.txt"), 3) << "the old file stays whole";
    pending->Commit(qv::ReplaceRule::AnyFile);
    EXPECT_EQ(files.FileSize("A:\\OLDREP~1.TXT"), 5000);

    auto dropped = files.CreatePending("A:\\dropped.bin");
    write(dropped->Handle(), Pattern(20000, 2));
    dropped->Discard();
    dropped.reset();
    // 5000 bytes take ten clusters, 5120 bytes. The 40 clusters of the dropped file are back, and
    // so is the one of the file that was replaced.
    EXPECT_EQ(files.FreeBytes("A:\\"), blank - 5120) << "only the committed file's clusters";

    auto moved = files.CreatePending("A:\\moved.txt");
    write(moved->Handle(), "moved");
    moved->Commit(qv::ReplaceRule::Nothing);
    // The attribute is set on the file now in place, so that RenameOver meets the same refusal as
    // the commit did.
    files.SetAttributes("A:\\Old Report.txt", qv::FileAttributes{qv::attr::kReadOnly});
    EXPECT_EQ(number([&] {
                files.RenameOver("A:\\moved.txt", "A:\\Old Report.txt",
                                 qv::ReplaceRule::WritableFile);
              }),
              qv::err::kPermissionDenied);
    files.RenameOver("A:\\moved.txt", "A:\\Old Report.txt", qv::ReplaceRule::AnyFile);
    EXPECT_FALSE(files.Exists("A:\\moved.txt"));
    EXPECT_EQ(files.FileSize("A:\\Old Report.txt"), 5);
    // The five bytes of the moved file need one cluster; the ten of the file it replaced are free
    // again.
    EXPECT_EQ(files.FreeBytes("A:\\"), blank - 512);
  });
  ExpectClean(image);
  EXPECT_EQ(ImageEntries(image), (std::map<std::string, std::string>{{"::/Old Report.txt", "A"}}));
  EXPECT_EQ(ImageFile(image, "::/Old Report.txt"), "moved");
}

// Names that are short but for their case take one slot each, and the
// root takes entries into its last slot, also a root of 16 slots.
TEST_F(ImageDrive, EveryRootSlotTakesAShortNameInEitherCase) {
  // One file for each of the 224 root entries of a 1.44 MB diskette. At one cluster each they
  // leave most of the data area free, so it is the slots that run out. A single name that took a
  // second slot would keep the last file off.
  for (int i = 0; i < 224; ++i) WriteFile(src / ("f" + std::to_string(1000 + i) + ".bin"), "x");
  const fs::path image = disks / "full.img";
  MakeImage(image, 1440);
  MapImage(image);
  ASSERT_EQ(qv.Run({"C:\\data\\*.*", "A:\\", "/y"}), 0) << qv.Text();
  ExpectClean(image);
  EXPECT_EQ(ImageRootFiles(image).size(), 224u);
  // An alias without ~1 shows that the name was stored as a short one.
  EXPECT_EQ(RunCommand("mshortname -i " + Quoted(image.string()) + " ::/f1000.bin").output,
            "::/F1000.BIN\n");

  const fs::path small = disks / "small-root.img";
  ASSERT_EQ(RunCommand("mkfs.fat -C -r 16 " + Quoted(small.string()) + " 1440").exitCode, 0);
  QvRun again;
  again.MapDrive('C', qv.Drive('C'));
  again.MapDrive('A', small);
  // A hundred files: sixteen fit, the others are left for lack of room.
  EXPECT_EQ(again.Run({"C:\\data\\f10??.bin", "A:\\", "/y"}), 5) << again.Text();
  ExpectClean(small);
  EXPECT_EQ(ImageRootFiles(small).size(), 16u);
}

// A folder of many long names grows past its first cluster.
TEST_F(ImageDrive, AFolderGrowsAndKeepsEveryName) {
  // These names need three long-name slots and a short one each: 240 slots for 60 files. That is
  // more than the 224 of the root, so they go into a folder, which needs 16 clusters at 16 slots
  // each.
  for (int i = 0; i < 60; ++i)
    WriteFile(src / ("a rather long file name " + std::to_string(i) + ".txt"), std::to_string(i));
  const fs::path image = disks / "many.img";
  MapImage(image);
  ASSERT_EQ(qv.Run({"C:\\data\\*.*", "A:\\MANY", "/y"}), 0) << qv.Text();
  ExpectClean(image);
  const auto entries = ImageEntries(image);
  // The sixty files and the folder MANY itself.
  EXPECT_EQ(entries.size(), 61u);
  // A sample spread over the whole folder. Each file holds its own number, so an entry that led to
  // another file's clusters would show.
  for (int i = 0; i < 60; i += 7) {
    const std::string name = "::/MANY/a rather long file name " + std::to_string(i) + ".txt";
    EXPECT_EQ(ImageFile(image, name), std::to_string(i));
  }
}

// Host names a FAT volume cannot hold: each such file's line says so, and
// the others of the run are copied.
TEST_F(ImageDrive, ANameTheDisketteCannotHoldIsOneFileNotDone) {
  // All of these are valid on the host. The last two hold a control character and a byte that is
  // not valid UTF-8; the others hold characters that FAT long names forbid.
  const std::vector<std::string> bad = {"col:on.txt",      "star*.txt",     "quote\"d.txt",
                                        "less<.txt",       "more>.txt",     "pipe|.txt",
                                        "back\\slash.txt", "tab\there.txt", "bad\xff.txt"};
  for (const std::string& name : bad) WriteFile(src / name, "bad");
  WriteFile(src / "good.txt", "good");
  WriteFile(src / "zz last.txt", "last");
  const fs::path image = disks / "names.img";
  MapImage(image);
  EXPECT_EQ(qv.Run({"C:\\data\\*.*", "A:\\", "/y"}), 5) << qv.Text();
  int refused = 0;
  // Counts refusals on the 25 rows of the screen, one per file, so the lines of all nine have to
  // be still in view when the run ends.
  for (int row = 1; row <= 25; ++row) refused += qv.Row(row).ends_with("Bad file name");
  EXPECT_EQ(refused, static_cast<int>(bad.size())) << qv.Text();
  ExpectClean(image);
  // A refused file must leave no entry behind, not even an empty one.
  EXPECT_EQ(ImageEntries(image),
            (std::map<std::string, std::string>{{"::/good.txt", "A"}, {"::/zz last.txt", "A"}}));
  EXPECT_EQ(ImageFile(image, "::/zz last.txt"), "last");
}

// Hidden and system files on a diskette are existing targets like any
// other: asked about, kept by /S, backed up with their attributes by /B,
// replaced by /K, read-only or not.
TEST_F(ImageDrive, HiddenAndSystemTargetsAreExistingTargets) {
  const std::map<std::string, std::string> bits = {
      {"a.txt", "+h"}, {"b.txt", "+s"}, {"c.txt", "+r +h"}};
  // The targets are prepared once on this image, and each mode works on a fresh copy of it, so no
  // mode sees what the one before replaced or renamed.
  const fs::path base = disks / "base.img";
  MakeImage(base, 1440);
  // Kept outside the source folder, so that the copies below do not take it along.
  WriteFile(qv.Drive('C') / "old", "old");
  for (const auto& [name, attributes] : bits) {
    WriteFile(src / name, "new");
    PutOnImage(base, qv.Drive('C') / "old", "::/" + name);
    ASSERT_EQ(RunCommand("mattrib -i " + Quoted(base.string()) + " " + attributes + " ::/" + name)
                  .exitCode,
              0);
  }
  const fs::path image = disks / "targets.img";
  // One way of treating the three existing targets, with everything the image must hold after it.
  // For /b and /k the new files carry only "A": the attributes of the old target stay with its
  // backup or go with it.
  struct Mode {
    std::string option;
    std::map<std::string, std::string> entries;
    std::string contents;  // of the targets afterwards
  } modes[] = {
      {"", {{"::/a.txt", "AH"}, {"::/b.txt", "AS"}, {"::/c.txt", "AHR"}}, "old"},
      {"/s", {{"::/a.txt", "AH"}, {"::/b.txt", "AS"}, {"::/c.txt", "AHR"}}, "old"},
      {"/b",
       {{"::/a.BAK", "AH"},
        {"::/b.BAK", "AS"},
        {"::/c.BAK", "AHR"},
        {"::/a.txt", "A"},
        {"::/b.txt", "A"},
        {"::/c.txt", "A"}},
       "new"},
      {"/k", {{"::/a.txt", "A"}, {"::/b.txt", "A"}, {"::/c.txt", "A"}}, "new"},
  };
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.option);
    fs::copy_file(base, image, fs::copy_options::overwrite_existing);
    QvRun run;
    run.MapDrive('C', qv.Drive('C'));
    run.MapDrive('A', image);
    std::vector<std::string> args = {"C:\\data\\?.txt", "A:\\"};
    if (mode.option.empty()) {
      // One answer for each of the three targets; the other modes must get by without a key.
      run.keys.Type("sss");
    } else {
      args.push_back(mode.option);
    }
    EXPECT_EQ(run.Run(args), 0) << run.Text();
    if (mode.option.empty()) {
      // Each question was answered S, so each was asked.
      int skipped = 0;
      for (int row = 1; row <= 25; ++row) skipped += run.Row(row).ends_with("Skipped");
      EXPECT_EQ(skipped, 3) << run.Text();
    }
    ExpectClean(image);
    EXPECT_EQ(ImageEntries(image), mode.entries);
    // The loop covers the .txt targets only; the .BAK files of /b are checked by their names and
    // attributes above.
    for (const auto& [name, attributes] : bits) {
      EXPECT_EQ(ImageFile(image, "::/" + name), mode.contents);
    }
  }
}

// Two letters mapped onto one image are one drive seen twice: a copy from
// one onto the other is a copy onto itself, and between its folders a copy
// like any other.
TEST_F(ImageDrive, TwoLettersOntoOneImageAreOneDrive) {
  const fs::path image = disks / "shared.img";
  MakeImage(image, 1440);
  ASSERT_EQ(RunCommand("mmd -i " + Quoted(image.string()) + " ::/SUB").exitCode, 0);
  WriteFile(src / "a.txt", "a");
  PutOnImage(image, src / "a.txt", "::/a.txt");
  MapImage(image);
  // The extra "." makes the two paths differ as text although they name one file, so comparing the
  // spelling is not enough to tell that the drives are the same.
  qv.MapDrive('B', disks / "." / "shared.img");
  EXPECT_EQ(qv.Run({"A:\\*.*", "B:\\"}), 4) << qv.Text();
  EXPECT_NE(qv.FindRow("Can't copy file onto itself"), 0) << qv.Text();
  // Source and target folders differ here, so this is a real copy even though both letters lead to
  // one image.
  EXPECT_EQ(qv.Run({"A:\\a.txt", "B:\\SUB"}), 0) << qv.Text();
  ExpectClean(image);
  EXPECT_EQ(ImageFile(image, "::/SUB/a.txt"), "a");
}

// While another holder has the image locked, a run must end with the message and leave every byte
// of the image as it was.
TEST_F(ImageDrive, ASecondWriterIsRefused) {
  const fs::path image = disks / "busy.img";
  MakeImage(image, 1440);
  const std::string before = ReadFile(image);
  const int other = open(image.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  // flock ties the lock to this open of the file, so another open of the same image conflicts with
  // it even within one process. It lasts until the descriptor is closed below.
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  WriteFile(src / "a.txt", "a");
  MapImage(image);
  EXPECT_EQ(qv.Run({"C:\\data\\a.txt", "A:\\"}), 70) << qv.Text();
  EXPECT_NE(qv.FindRow("A: busy.img: the image is in use by another program"), 0) << qv.Text();
  close(other);
  EXPECT_EQ(ReadFile(image), before);
}

}  // namespace
}  // namespace qvtest
