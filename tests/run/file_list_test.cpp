#include "run/file_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

std::vector<std::pair<std::string, int64_t>> EntriesOf(const FileList& list) {
  std::vector<std::pair<std::string, int64_t>> entries;
  for (size_t i = 1; i <= list.FileCount(); ++i) {
    entries.emplace_back(std::string(list.Name(i)), list.Size(i));
  }
  return entries;
}

// Sizes of 2 GiB and more are kept beside the short ones and travel with
// their entries when the list is reordered or loses the entries done.
TEST(FileList, BigSizesAndDoneEntriesSurviveReorderAndDrop) {
  constexpr int64_t kGiB = int64_t{1} << 30;
  FileList list;
  list.Add("small", 10);
  list.Add("edge", 2 * kGiB - 1);
  list.Add("two", 2 * kGiB);
  list.Add("huge", 5000 * kGiB);
  list.Add("later", -1);
  list.SetSize(5, 3 * kGiB);
  EXPECT_EQ(list.Size(5), 3 * kGiB);

  list.MarkDone(1);
  EXPECT_TRUE(list.IsDone(1));
  EXPECT_EQ(list.Name(1), "");
  EXPECT_EQ(list.Size(1), 0);
  EXPECT_EQ(list.LeftCount(), 4u);

  list.Keep({4, 1, 5, 3, 2});
  using Entries = std::vector<std::pair<std::string, int64_t>>;
  EXPECT_EQ(EntriesOf(list), (Entries{{"huge", 5000 * kGiB},
                                      {"", 0},
                                      {"later", 3 * kGiB},
                                      {"two", 2 * kGiB},
                                      {"edge", 2 * kGiB - 1}}));
  list.DropDone();
  EXPECT_EQ(
      EntriesOf(list),
      (Entries{
          {"huge", 5000 * kGiB}, {"later", 3 * kGiB}, {"two", 2 * kGiB}, {"edge", 2 * kGiB - 1}}));
  EXPECT_EQ(list.BytesTotal, 5000 * kGiB + 3 * kGiB + 2 * kGiB + 2 * kGiB - 1);
}

// An entry counted out of the totals keeps its size and its mark through a
// reorder and a drop, and entries added later are counted.
TEST(FileList, CountedOutEntriesKeepTheirMark) {
  FileList list;
  list.Add("a", 100);
  list.Add("b", 20);
  list.Add("c", 3);
  list.CountOut(2);
  list.Add("d", 4000);
  EXPECT_EQ(list.Size(2), 20);
  EXPECT_EQ(list.CountedSize(2), 0);
  list.Keep({4, 2, 1, 3});
  list.MarkDone(3);
  list.DropDone();
  EXPECT_EQ(list.Name(2), "b");
  EXPECT_TRUE(list.IsCountedOut(2));
  EXPECT_FALSE(list.IsCountedOut(1));
  EXPECT_FALSE(list.IsCountedOut(3));
  EXPECT_EQ(list.BytesTotal, 4000 + 3);
}

}  // namespace
}  // namespace qv
