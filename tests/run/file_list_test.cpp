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

}  // namespace
}  // namespace qv
