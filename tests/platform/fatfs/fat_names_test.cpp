// Short names, their aliases, long-name slots, and the names of a series of
// images.

#include "platform/fatfs/fat_names.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/fatfs/image_series.h"

namespace qvtest {
namespace {

using qv::fat::ShortName;

// Checks the naming rules as plain functions from names to names or bytes, without making an
// image. A raw short name is eleven characters, eight for the base and three for the extension,
// padded with blanks and without the dot; Text turns it into a string that can be compared with a
// literal. Long names are cut into slots and joined again, and image names are stepped on by one.
std::string Text(const ShortName& raw) {
  return std::string(raw.begin(), raw.end());
}

TEST(ShortNames, OnlyWhatDosWritesIsStoredWithoutALongName) {
  const std::pair<const char*, const char*> exact[] = {{"README.TXT", "README  TXT"},
                                                       {"A", "A          "},
                                                       {"12345678.123", "12345678123"},
                                                       {"$~!#.{}", "$~!#    {} "}};
  for (const auto& [name, stored] : exact) {
    const auto raw = qv::fat::ExactShortName(name);
    ASSERT_TRUE(raw) << name;
    EXPECT_EQ(Text(*raw), stored);
  }
  // Each name breaks a rule of its own, such as small letters, a base of nine, an extension of
  // four or a second dot. "A." would lose its dot, as the stored form has no place for it.
  for (const char* name : {"readme.txt", "ReadMe.TXT", "123456789.TXT", "A.TEXT", "A.B.C",
                           "A B.TXT", ".PROFILE", "A.", "PLUS+.TXT", "GRÖSSE.TXT"}) {
    EXPECT_FALSE(qv::fat::ExactShortName(name)) << name;
  }
}

TEST(ShortNames, AliasesTakeTheFirstFreeNumber) {
  // Shared by the calls below, so their order matters: each alias handed out is taken for the next
  // one.
  std::set<std::string> taken;
  auto alias = [&](const char* name) {
    const std::string text = Text(qv::fat::ShortAlias(
        name, [&](const ShortName& candidate) { return taken.count(Text(candidate)) > 0; }));
    taken.insert(text);
    return text;
  };
  EXPECT_EQ(alias("Quarterly Report.txt"), "QUARTE~1TXT");
  EXPECT_EQ(alias("quarterly report 2.txt"), "QUARTE~2TXT");
  EXPECT_EQ(alias("notes.text"), "NOTES~1 TEX");
  EXPECT_EQ(alias(".bashrc"), "BASHRC~1   ");
  EXPECT_EQ(alias("a+b=c.d"), "A_B_C~1 D  ");
  EXPECT_EQ(alias("Größe.txt"), "GR__E~1 TXT");
  EXPECT_EQ(alias("..."), "_~1        ");
  // Seven calls use up ~3 to ~9. The next number has two digits, and the stem drops from six
  // letters to five to stay within eight characters.
  for (int i = 3; i <= 9; ++i) alias("quarterly report.txt");
  EXPECT_EQ(alias("quarterly report.txt"), "QUART~10TXT") << "a longer number, a shorter stem";
}

TEST(LongNames, SlotsCarryTheNameAndTheChecksum) {
  const std::string name = "A rather long name, with ü and 😀.txt";
  const auto raw = qv::fat::ShortAlias(name, [](const ShortName&) { return false; });
  const uint8_t checksum = qv::fat::ShortNameChecksum(raw);
  const auto slots = qv::fat::LongNameSlots(name, checksum);
  ASSERT_EQ(slots.size(), 3u);  // 37 UTF-16 units, 13 to a slot
  // 0x43 is part number 3 with the mark 0x40 for the last part, which stands first.
  EXPECT_EQ(slots[0][0], 0x43) << "the last part first, marked";
  EXPECT_EQ(slots[2][0], 0x01);
  std::u16string units;
  // Walks backwards to get the parts in reading order. The last slot holds 37 - 26 = 11 units, so
  // LongNameUnits must leave out the two unused places.
  for (auto slot = slots.rbegin(); slot != slots.rend(); ++slot) {
    EXPECT_EQ((*slot)[11], 0x0F);
    EXPECT_EQ((*slot)[13], checksum);
    units += qv::fat::LongNameUnits(*slot);
  }
  EXPECT_EQ(qv::fat::FromUtf16(units), name);
}

TEST(LongNames, WhatAVolumeCannotHold) {
  // The 256 letters are one more than the limit; 255 pass below.
  for (const std::string& name : std::vector<std::string>{
           "", ".", "..", "a:b", "a*", "a?", "a\"b", "a<b", "a>b", "a|b", "a\\b", "a/b",
           std::string("a\x01"), std::string("bad \xFF utf-8"), std::string(256, 'x')}) {
    EXPECT_FALSE(qv::fat::IsStorableName(name)) << name;
  }
  for (const std::string& name :
       std::vector<std::string>{"a", ".hidden", "semi;colon", "sp ace", std::string(255, 'x')}) {
    EXPECT_TRUE(qv::fat::IsStorableName(name)) << name;
  }
}

TEST(ImageSeries, TheLastRunOfDigitsGoesUpKeepingItsWidth) {
  // Digits in a folder name do not count, and a name without digits goes on with 2. In ".img" the
  // leading dot starts no extension, so the number goes at the end.
  const std::pair<const char*, const char*> table[] = {
      {"/d/backup-01.img", "/d/backup-02.img"},
      {"/d/backup-09.img", "/d/backup-10.img"},
      {"/d/backup-99.img", "/d/backup-100.img"},
      {"/d/disk.img", "/d/disk2.img"},
      {"/d/disk", "/d/disk2"},
      {"/d/v2/disk.ima", "/d/v2/disk2.ima"},
      {"/d/set1-disk007.IMG", "/d/set1-disk008.IMG"},
      {"/d/.img", "/d/.img2"},
  };
  for (const auto& [from, to] : table) EXPECT_EQ(qv::fat::NextImageName(from), to) << from;
}

}  // namespace
}  // namespace qvtest
