// Paths shortened for display: folders from the middle first, then the
// middle of the name, the drive, the name's start and its extension kept.

#include "screen/shortened_path.h"

#include <gtest/gtest.h>

#include "platform/text/cp437.h"

namespace qvtest {
namespace {

using qv::ShortenPath;

TEST(ShortenedPath, ExamplesInTheirRoom) {
  const struct {
    const char* folder;
    const char* name;
    size_t width;
    const char* shown;
  } cases[] = {
      // Fits: unchanged, to the last character.
      {"C:\\WORK\\", "A.TXT", 13, "C:\\WORK\\A.TXT"},
      {"C:\\", "holiday_at_the_beach_2023.jpg", 32, "C:\\holiday_at_the_beach_2023.jpg"},
      // Folders give way from the middle, both ends kept while they fit.
      {"C:\\HOME\\USER\\PHOTOS\\2023\\", "a.jpg", 29, "C:\\HOME\\...\\PHOTOS\\2023\\a.jpg"},
      {"C:\\HOME\\USER\\PHOTOS\\2023\\", "a.jpg", 22, "C:\\HOME\\...\\2023\\a.jpg"},
      {"C:\\HOME\\USER\\PHOTOS\\2023\\", "a.jpg", 17, "C:\\...\\2023\\a.jpg"},
      // A folder too long to keep whole keeps its start and its end.
      {"D:\\NEW FOLDER FOR THE PHOTOS OF THE SUMMER\\", "a.txt", 25, "D:\\NEW FOL...SUMMER\\a.txt"},
      {"C:\\A_VERY_LONG_FOLDER_NAME_ONE\\ANOTHER_VERY_LONG_FOLDER_TWO\\", "a.txt", 30,
       "C:\\...\\ANOTHER...DER_TWO\\a.txt"},
      // Then the middle of the name: its start, its end and its extension stay.
      {"C:\\", "A quite long Linux file name number 12.data", 27, "C:\\A quite ...umber 12.data"},
      {"C:\\HOME\\USER\\", "holiday_at_the_beach_2023.jpg", 20, "C:\\...\\hol...023.jpg"},
      {"C:\\", "Quarterly Report Final v2.jpg", 15, "C:\\Qua...v2.jpg"},
      // A name without extension, or one whose extension is longer than the
      // room, keeps its start and its end.
      {"C:\\", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 12, "C:\\ABC...XYZ"},
      {"C:\\", "a.very_long_extension_indeed", 13, "C:\\a.ve...eed"},
      // A folder shorter than "...\" is kept as it is.
      {"D:\\X\\", "123456789012345.TXT", 14, "D:\\X\\1...5.TXT"},
      // A bare name (the existing-target question).
      {"", "holiday_at_the_beach_2023.jpg", 12, "hol...23.jpg"},
      // Characters, not bytes: each accented letter is one cell.
      {"C:\\", "\u00c4rger \u00fcber die Stra\u00dfe.txt", 16, "C:\\\u00c4rg...a\u00dfe.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShortenPath(c.folder, c.name, c.width), c.shown)
        << c.folder << c.name << " in " << c.width;
  }
  EXPECT_EQ(ShortenPath("C:\\ONE\\TWO\\VERY_LONG_NEW_FOLDER", 17), "C:\\...\\VERY...DER");
  EXPECT_EQ(qv::TextWithPath("Create directory ", "C:\\ONE\\TWO\\THREE", " (y/n)? ", 37),
            "Create directory C:\\...\\THREE (y/n)? ");
}

// Every width from nothing to more than the path: never longer than the
// width, and from a modest width on, the drive, the name's start and its
// extension always show.
TEST(ShortenedPath, NeverPassesItsWidth) {
  const std::string folder = "C:\\" + std::string(70, 'F') + "\\SUB\\\u00e9t\u00e9 2023\\";
  const std::string names[] = {"x.jpg", "DSC_0005.jpeg", std::string(100, 'n') + ".mp3",
                               "\u65e5\u672c\u8a9e\u306e\u30d5\u30a1\u30a4\u30eb.txt",
                               std::string("caf\xe9 notes") + ".TxT"};
  for (const std::string& name : names) {
    const size_t full = qv::Utf8Length(folder + name);
    const std::string extension = name.substr(name.rfind('.'));
    for (size_t width = 0; width <= full + 1; ++width) {
      const std::string shown = ShortenPath(folder, name, width);
      ASSERT_LE(qv::Utf8Length(shown), width) << shown;
      if (width >= full) {
        EXPECT_EQ(shown, folder + name);
      } else if (width >= 16) {
        EXPECT_EQ(shown.rfind("C:\\", 0), 0u) << shown;
        EXPECT_EQ(shown.substr(shown.size() - extension.size()), extension) << shown;
        EXPECT_NE(shown.find("\\" + name.substr(0, 1)), std::string::npos) << shown;
      }
    }
  }
}

}  // namespace
}  // namespace qvtest
