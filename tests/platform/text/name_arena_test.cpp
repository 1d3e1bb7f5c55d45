#include "platform/text/name_arena.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace qv {
namespace {

// Lengths on both sides of the one-byte length mark and of a block's end,
// and any bytes at all: every string reads back as it went in, however
// many came after it.
TEST(NameArena, EveryStringReadsBackAcrossMarksAndBlocks) {
  NameArena arena;
  std::vector<std::string> kept;
  std::vector<NameArena::Handle> handles;
  const size_t lengths[] = {0, 1, 127, 128, 255, 4000, NameArena::kLongest};
  for (int round = 0; round < 40; ++round) {
    for (const size_t length : lengths) {
      std::string text(length, static_cast<char>('a' + round % 26));
      if (!text.empty()) text[length / 2] = '\0';
      handles.push_back(arena.Add(text));
      kept.push_back(text);
    }
  }
  for (size_t k = 0; k < kept.size(); ++k) ASSERT_EQ(arena.View(handles[k]), kept[k]) << k;
  EXPECT_THROW(arena.Add(std::string(NameArena::kLongest + 1, 'x')), std::length_error);
}

}  // namespace
}  // namespace qv
