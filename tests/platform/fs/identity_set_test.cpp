#include "platform/fs/identity_set.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace qv {
namespace {

// Runs of inodes on a few devices, inode 0 among them, as the tables grow:
// each holds what a plain set holds and nothing else, on device 2 with
// 32-bit inodes only, on the others also after the first wider inode.
TEST(IdentitySet, HoldsWhatAPlainSetHolds) {
  std::mt19937_64 random(20);
  IdentitySet made;
  std::set<FileIdentity> model;
  EXPECT_TRUE(made.Empty());
  EXPECT_FALSE(made.Contains({1, 0}));
  for (int k = 0; k < 50000; ++k) {
    const uint64_t device = random() % 3;
    const bool wide = device != 2 && k % 5 == 0 && k > 3000;
    const FileIdentity identity{device, wide ? random() : random() % 20000};
    made.Insert(identity);
    model.insert(identity);
    const FileIdentity asked{random() % 4, random() % 25000};
    ASSERT_EQ(made.Contains(asked), model.count(asked) != 0) << k;
  }
  made.Insert({2, 0});
  model.insert({2, 0});
  for (const FileIdentity& identity : model) {
    ASSERT_TRUE(made.Contains(identity)) << identity.device << " " << identity.inode;
  }
  EXPECT_EQ(made.Contains({1, 0}), model.count({1, 0}) != 0);
}

}  // namespace
}  // namespace qv
