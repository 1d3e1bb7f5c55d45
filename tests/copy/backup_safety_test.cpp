// Backups made in one run never destroy each other nor any file the run
// made: a backup name that holds one falls back to the whole name plus
// ".BAK", and a file with no free backup name is left alone.

#include <gtest/gtest.h>

#include "copy/copy_outcome.h"
#include "copy/existing_target.h"
#include "copy/files_made.h"
#include "platform/fs/listed_name.h"
#include "run/run.h"
#include "support/qv_run.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

TEST(BackupSafety, TwoFilesOfOneBaseNameKeepBothOldTargets) {
  for (const char* option : {"/b", "/0"}) {
    SCOPED_TRACE(option);
    QvRun qv;
    const fs::path src = qv.Drive('C') / "work";
    const fs::path dst = qv.Drive('D');
    WriteFile(src / "IMG_1.JPG", "new jpg");
    WriteFile(src / "IMG_1.CR2", "new raw");
    WriteFile(dst / "IMG_1.JPG", "old jpg");
    WriteFile(dst / "IMG_1.CR2", "old raw");
    qv.SetWorkingDirectory(src);
    EXPECT_EQ(qv.Run({"IMG_1.*", "d:\\", option}), 0) << qv.Text();
    EXPECT_EQ(ReadFile(dst / "IMG_1.JPG"), "new jpg");
    EXPECT_EQ(ReadFile(dst / "IMG_1.CR2"), "new raw");
    // The first in the list takes the rule's name, the second its whole name.
    EXPECT_EQ(ReadFile(dst / "IMG_1.BAK"), "old raw");
    EXPECT_EQ(ReadFile(dst / "IMG_1.JPG.BAK"), "old jpg");
  }
}

TEST(BackupSafety, AMovedBakFileIsNotTakenForAnOlderBackup) {
  QvRun qv;
  const fs::path src = qv.Drive('C') / "work";
  const fs::path dst = qv.Drive('D');
  WriteFile(src / "a.BAK", "moved bak");
  WriteFile(src / "a.txt", "new");
  WriteFile(dst / "a.txt", "old");
  qv.SetWorkingDirectory(src);
  EXPECT_EQ(qv.Run({"*.*", "d:\\", "/m", "/b"}), 0) << qv.Text();
  EXPECT_EQ(ReadFile(dst / "a.BAK"), "moved bak");
  EXPECT_EQ(ReadFile(dst / "a.txt"), "new");
  EXPECT_EQ(ReadFile(dst / "a.txt.BAK"), "old");
}

TEST(BackupSafety, ABackupOfAnEarlierRunIsStillReplaced) {
  QvRun qv;
  const fs::path src = qv.Drive('C') / "work";
  const fs::path dst = qv.Drive('D');
  WriteFile(src / "r.txt", "new");
  WriteFile(dst / "r.txt", "old");
  WriteFile(dst / "r.BAK", "older");
  qv.SetWorkingDirectory(src);
  EXPECT_EQ(qv.Run({"r.txt", "d:\\", "/b"}), 0) << qv.Text();
  EXPECT_EQ(ReadFile(dst / "r.BAK"), "old");
  EXPECT_FALSE(fs::exists(dst / "r.txt.BAK"));
}

TEST(BackupSafety, NoFreeBackupNameLeavesTheTargetAndSaysSo) {
  QvRun qv;
  const fs::path dst = qv.Drive('D');
  WriteFile(dst / "k.txt", "old");
  WriteFile(dst / "k.BAK", "this run's");
  WriteFile(dst / "k.txt.BAK", "this run's too");
  qv.Inside([&](qv::Run& run) {
    run.TargetPath.Drive = "D:";
    run.TargetPath.Directory = "\\";
    // Names as the listing gives them to the copy.
    const std::string target = qv::WithListedName("D:\\", "k.txt");
    qv::RememberMadeName(run, qv::WithListedName("D:\\", "k.BAK"));
    EXPECT_EQ(qv::BackupNameFor(run, target, "").value_or("?"),
              qv::WithListedName("D:\\", "k.txt.BAK"));
    qv::RememberMadeName(run, qv::WithListedName("D:\\", "k.txt.BAK"));
    EXPECT_FALSE(qv::BackupNameFor(run, target, ""));
    run.options.ApplyOption("/b");
    EXPECT_EQ(qv::AskOnExisting(run, "k.txt", target), qv::TargetDecision::NoBackupName);
  });
  EXPECT_EQ(ReadFile(dst / "k.txt"), "old");
  EXPECT_EQ(ReadFile(dst / "k.BAK"), "this run's");
  EXPECT_EQ(ReadFile(dst / "k.txt.BAK"), "this run's too");
}

}  // namespace
}  // namespace qvtest
