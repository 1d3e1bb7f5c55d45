#include "platform/text/letter_case.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace qv {
namespace {

TEST(DosUpper, LettersAndTheSevenAccentedOnly) {
  EXPECT_EQ(DosUpper("abc.txt"), "ABC.TXT");
  EXPECT_EQ(DosUpper("\u00e4\u00f6\u00fc\u00e9\u00f1\u00e5\u00e7"),
            "\u00c4\u00d6\u00dc\u00c9\u00d1\u00c5\u00c7");
  EXPECT_EQ(DosUpper("\u00e0\u00df\u00ff"), "\u00e0\u00df\u00ff");  // others unchanged
  EXPECT_EQ(DosUpper("\xc3"), "\xc3");                              // a cut sequence
}

TEST(FoldNameCase, FoldsAsciiAndLatin1CapitalsOnly) {
  EXPECT_EQ(FoldNameCase("ReadMe.TXT"), "readme.txt");
  EXPECT_EQ(FoldNameCase("\xC3\x80\xC3\x9E\xC3\x97\xC3\x9F"), "\xC3\xA0\xC3\xBE\xC3\x97\xC3\x9F");
  // A stray continuation byte and an incomplete lead stay as they are.
  EXPECT_EQ(FoldNameCase("\x80Z\xC3"), "\x80z\xC3");
  EXPECT_EQ(FoldNameCase("\xC4\x80"), "\xC4\x80");
}

// Names that the look-ups treat as one must compare as one everywhere, also
// where the display upper-casing leaves one of them alone (À, Þ).
TEST(SameNameIgnoringCase, AgreesWithTheLookUps) {
  const struct {
    const char *a, *b;
    bool same;
  } cases[] = {
      {"C:\\Work\\a.txt", "C:\\WORK\\A.TXT", true},
      {"\u00c0\u00de.txt", "\u00e0\u00fe.TXT", true},
      {"\u00e9t\u00e9", "\u00c9T\u00c9", true},
      {"\u00df", "SS", false},
      {"\u00d7", "\u00f7", false},
      {"a", "a ", false},
      // A tail byte folds only after its lead byte.
      {"\xC3\xC3\x80", "\xC3\xC3\xA0", true},
      {"x\x80", "x\xA0", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameNameIgnoringCase(c.a, c.b), c.same) << c.a;
    EXPECT_EQ(SameNameIgnoringCase(c.a, c.b), FoldNameCase(c.a) == FoldNameCase(c.b)) << c.a;
    // The index of a folder finds names by this hash.
    if (c.same) {
      EXPECT_EQ(FoldedNameHash(c.a), FoldedNameHash(c.b)) << c.a;
    }
  }
  EXPECT_NE(DosUpper("\u00e0"), DosUpper("\u00c0"));  // why the display form is not the test
}

// The folding comparison that sorts a directory's names must order them
// exactly as comparing their folded forms does: random strings of the bytes
// where folding is subtle (a lead byte 0xC3 before a capital, before another
// lead, at the end; the multiplication sign; plain letters).
// A name said to have no case twins is never listed for one: every name
// that another spelling folds onto must be said to have them. All names of
// one and two bytes are tried.
TEST(MayHaveCaseTwins, IsTrueForEveryNameThatAnotherSpellingFoldsOnto) {
  std::map<std::string, std::vector<std::string>> byFold;
  for (int first = 0; first < 256; ++first) {
    const std::string one(1, static_cast<char>(first));
    byFold[FoldNameCase(one)].push_back(one);
    for (int second = 0; second < 256; ++second) {
      const std::string two = one + static_cast<char>(second);
      byFold[FoldNameCase(two)].push_back(two);
    }
  }
  for (const auto& [folded, names] : byFold) {
    if (names.size() < 2) continue;
    for (const std::string& name : names) EXPECT_TRUE(MayHaveCaseTwins(name)) << name;
  }
  EXPECT_FALSE(MayHaveCaseTwins("*.*"));
  EXPECT_FALSE(MayHaveCaseTwins("2024-12_01.~1"));
  EXPECT_TRUE(MayHaveCaseTwins("x1"));
}

TEST(CompareFoldedNames, OrdersAsTheFoldedFormsDo) {
  const char bytes[] = {'a', 'A', 'z', 'Z', '.', '\xC3', '\x80', '\x97', '\x9E', '\xA0', '\xFF'};
  std::mt19937 random(437);
  auto word = [&] {
    std::string text(random() % 6, ' ');
    for (char& c : text) c = bytes[random() % sizeof bytes];
    return text;
  };
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (int k = 0; k < 20000; ++k) {
    const std::string a = word();
    const std::string b = word();
    ASSERT_EQ(sign(CompareFoldedNames(a, b)), sign(FoldNameCase(a).compare(FoldNameCase(b))))
        << testing::PrintToString(a) << " " << testing::PrintToString(b);
  }
}

}  // namespace
}  // namespace qv
