// The free-space test before each file, on a real size-limited file system.
// The pass keeps the drive's answer less what it wrote; these cases are where
// that estimate alone would judge wrongly, and the drive must be asked.

#include <gtest/gtest.h>

#include "support/qv_run.h"
#include "support/tmpfs_mount.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

TEST(FreeSpace, EachFileNearTheLimitIsJudgedByTheDrive) {
  const struct {
    const char* what;
    bool otherWriter;  // another program fills 500 KB after the first file
    const char* second;
  } cases[] = {
      // b.dat takes exactly what a.dat leaves (tmpfs counts whole 4 KiB
      // pages): it is copied, though the estimate would not have room.
      {"exact fit", false, "Copied"},
      // Space that another program took a second ago is seen: b.dat is
      // refused before it is written, not ended by a full disk.
      {"another writer", true, "No space"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QvRun qv;
    TmpfsMount disk(qv.Drive('C') / "small", "size=1m");
    QV_REQUIRE_MOUNT(disk);
    qv.MapDrive('D', disk.path());
    const fs::path data = qv.Drive('C') / "data";
    WriteFile(data / "a.dat", Pattern(100000, 1));
    const size_t left = (1 << 20) - 25 * 4096;
    WriteFile(data / "b.dat", Pattern(c.otherWriter ? 600000 : left, 2));
    if (c.otherWriter) {
      // b.dat's own poll comes after the four of a.dat (its line, three blocks).
      qv.keys.PressDuringCopy("x", 4, [&] {
        WriteFile(disk.path() / "theirs.dat", Pattern(500000, 3));
        qv.clock.Delay(1);
      });
    }
    const int code = qv.Run({"c:\\data\\*.dat", "d:\\", "/y"});
    EXPECT_EQ(code, c.otherWriter ? 5 : 0) << qv.Text();
    EXPECT_NE(qv.FindRow(c.second), 0) << qv.Text();
    EXPECT_EQ(ReadFile(disk.path() / "a.dat"), Pattern(100000, 1));
    EXPECT_EQ(fs::exists(disk.path() / "b.dat"), !c.otherWriter);
  }
}

}  // namespace
}  // namespace qvtest
