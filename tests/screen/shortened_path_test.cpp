// Paths shortened for display: folders from the middle first, then the
// middle of the name, the drive, the name's start and its extension kept.

#include "screen/shortened_path.h"

#include <gtest/gtest.h>

#include "platform/text/char_width.h"
#include "platform/text/utf8.h"

namespace qvtest {
namespace {

using qv::CellSet;

std::string Shortened(std::string_view folder, std::string_view name, size_t width,
                      CellSet set = CellSet::Cp437) {
  return qv::ShortenPath(folder, name, width, set);
}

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
      // A name below the folder: its folders give way with the others.
      {"C:\\WORK\\", "sub\\deeper\\name_of_the_file.txt", 40,
       "C:\\WORK\\sub\\deeper\\name_of_the_file.txt"},
      {"C:\\WORK\\", "sub\\deeper\\name_of_the_file.txt", 34,
       "C:\\...\\deeper\\name_of_the_file.txt"},
      {"C:\\WORK\\", "sub\\deeper\\name_of_the_file.txt", 24, "C:\\...\\name_..._file.txt"},
      // Characters, not bytes: each accented letter is one cell.
      {"C:\\", "\u00c4rger \u00fcber die Stra\u00dfe.txt", 16, "C:\\\u00c4rg...a\u00dfe.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shortened(c.folder, c.name, c.width), c.shown)
        << c.folder << c.name << " in " << c.width;
  }
  EXPECT_EQ(qv::ShortenPath("C:\\ONE\\TWO\\VERY_LONG_NEW_FOLDER", 17, CellSet::Cp437),
            "C:\\...\\VERY...DER");
  EXPECT_EQ(
      qv::TextWithPath("Create directory ", "C:\\ONE\\TWO\\THREE", " (y/n)? ", 37, CellSet::Cp437),
      "Create directory C:\\...\\THREE (y/n)? ");
}

// On a screen that shows Unicode a width counts cells: a wide character
// takes two and is never split, a combining mark stays on its letter.
TEST(ShortenedPath, CountsCellsOfWideCharactersAndMarks) {
  const struct {
    const char* name;
    size_t width;
    const char* shown;
  } cases[] = {
      // Twelve cells of name: fits in 15 with the drive.
      {"\u65e5\u672c\u8a9e.jpg", 13, "C:\\\u65e5\u672c\u8a9e.jpg"},
      // Four cells for "日本語の写真": one character at each end and
      // "...", the odd cell left over stays empty.
      {"\u65e5\u672c\u8a9e\u306e\u5199\u771f.jpg", 14, "C:\\\u65e5...\u771f.jpg"},
      {"\U0001f389party\U0001f389.png", 15, "C:\\\U0001f389p...\U0001f389.png"},
      // The mark takes no cell, and goes with its letter.
      {"cafe\u0301 au lait.txt", 19, "C:\\cafe\u0301 au lait.txt"},
      {"cafe\u0301 au lait.txt", 17, "C:\\cafe\u0301...ait.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shortened("C:\\", c.name, c.width, CellSet::Unicode), c.shown)
        << c.name << " in " << c.width;
  }
}

// Every width from nothing to more than the path, on both kinds of screen:
// never wider than the width, and from a modest width on, the drive, the
// name's start and its extension always show.
size_t InvalidBytes(const std::string& text) {
  size_t count = 0;
  for (size_t pos = 0; pos < text.size();) {
    const qv::Utf8Char c = qv::DecodeUtf8(text, pos);
    count += c.valid ? 0 : 1;
    pos += c.length;
  }
  return count;
}

void NeverPastTheWidth(const std::string& folder, const std::string& name, CellSet set) {
  const size_t full = qv::TextCells(folder + name, set);
  const std::string extension = name.substr(name.rfind('.'));
  for (size_t width = 0; width <= full + 1; ++width) {
    const std::string shown = Shortened(folder, name, width, set);
    ASSERT_LE(qv::TextCells(shown, set), width) << shown;
    // Cut only between characters: no byte of a split one left over.
    ASSERT_LE(InvalidBytes(shown), InvalidBytes(name)) << shown;
    if (width >= full) {
      EXPECT_EQ(shown, folder + name);
    } else if (width >= 16) {
      EXPECT_EQ(shown.rfind("C:\\", 0), 0u) << shown;
      EXPECT_EQ(shown.substr(shown.size() - extension.size()), extension) << shown;
      EXPECT_NE(shown.find("\\" + name.substr(0, 1)), std::string::npos) << shown;
    }
  }
}

TEST(ShortenedPath, NeverPassesItsWidth) {
  const std::string folder = "C:\\" + std::string(70, 'F') + "\\SUB\\\u00e9t\u00e9 2023\\";
  const std::string names[] = {"x.jpg",
                               "DSC_0005.jpeg",
                               std::string(100, 'n') + ".mp3",
                               "\u65e5\u672c\u8a9e\u306e\u30d5\u30a1\u30a4\u30eb.txt",
                               std::string("caf\xe9 notes") + ".TxT",
                               "\U0001f389\U0001f38a \U0001f600 party.png",
                               "re\u0301sume\u0301 de\u0301finitif.pdf"};
  for (const CellSet set : {CellSet::Cp437, CellSet::Unicode}) {
    for (const std::string& name : names) NeverPastTheWidth(folder, name, set);
  }
}

}  // namespace
}  // namespace qvtest
