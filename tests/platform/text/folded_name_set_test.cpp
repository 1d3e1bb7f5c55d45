#include "platform/text/folded_name_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/text/letter_case.h"

namespace qv {
namespace {

TEST(FoldedNameSet, ExactSpellingFirstThenTheSmallestTwin) {
  FoldedNameSet names;
  EXPECT_EQ(names.Find("a.txt"), std::nullopt);  // nothing held yet
  for (const char* name : {"Read.Me", "READ.ME", "read.me", "other", "\xC3\x84pfel"}) {
    names.Add(name);
  }
  names.Add("READ.ME");  // held already
  EXPECT_EQ(names.Size(), 5u);
  EXPECT_EQ(names.Find("read.me"), "read.me");
  EXPECT_EQ(names.Find("rEAD.me"), "READ.ME");
  EXPECT_EQ(names.Find("\xC3\xA4PFEL"), "\xC3\x84pfel");
  EXPECT_EQ(names.Find("missing"), std::nullopt);
  EXPECT_TRUE(names.HoldsExactly("Read.Me"));
  EXPECT_FALSE(names.HoldsExactly("read.ME"));

  names.Remove("READ.ME");
  names.Remove("read.ME");  // not held in this spelling: nothing happens
  EXPECT_EQ(names.Find("rEAD.me"), "Read.Me");
  names.Remove("Read.Me");
  names.Remove("read.me");
  EXPECT_EQ(names.Find("READ.ME"), std::nullopt);
  EXPECT_EQ(names.Size(), 2u);
}

// The table grows, is cleaned of removed names and repacks its arena while
// names come and go (first mostly added, then as many removed as added):
// after every step it answers as a plain map of folded names does. Short
// and long names, twins among them.
TEST(FoldedNameSet, AnswersAsAPlainMapWhileNamesComeAndGo) {
  std::mt19937 random(17);
  std::map<std::string, std::set<std::string>> model;  // folded -> spellings
  std::vector<std::string> held;
  FoldedNameSet names;
  auto someName = [&] {
    const auto n = random() % 20000;
    std::string name = "f" + std::to_string(n) + (n % 7 == 0 ? std::string(140, 'x') : "");
    for (char& c : name) {
      if (random() % 4 == 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
  };
  auto expected = [&](const std::string& asked) -> std::optional<std::string> {
    const auto twins = model.find(FoldNameCase(asked));
    if (twins == model.end() || twins->second.empty()) return std::nullopt;
    return twins->second.count(asked) != 0 ? asked : *twins->second.begin();
  };
  for (int step = 0; step < 60000; ++step) {
    if (step < 5000 || held.empty() || random() % 2 == 0) {
      const std::string name = someName();
      names.Add(name);
      if (model[FoldNameCase(name)].insert(name).second) held.push_back(name);
    } else {
      const size_t pick = random() % held.size();
      names.Remove(held[pick]);
      model[FoldNameCase(held[pick])].erase(held[pick]);
      held[pick] = held.back();
      held.pop_back();
    }
    // A name held, a case twin of one, or most likely none.
    std::string asked = held.empty() || random() % 2 == 0 ? someName() : held[random() % held.size()];
    if (random() % 3 == 0) asked = FoldNameCase(asked);
    ASSERT_EQ(names.Find(asked), expected(asked)) << "step " << step << ", " << asked;
    ASSERT_EQ(names.HoldsExactly(asked), expected(asked) == asked);
  }
  EXPECT_EQ(names.Size(), held.size());
}

}  // namespace
}  // namespace qv
