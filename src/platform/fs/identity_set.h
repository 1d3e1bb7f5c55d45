#pragma once
// A set of file identities that stays small with hundreds of thousands of
// them: the inodes of each device in one open table of 64-bit slots, no heap
// node per file.

#include <cstdint>
#include <vector>

#include "platform/fs/file_services.h"

namespace qv {

class IdentitySet {
 public:
  void Insert(const FileIdentity& identity);
  bool Contains(const FileIdentity& identity) const;
  bool Empty() const { return devices_.empty(); }

 private:
  // Slot value 0 means empty, so inode 0 is kept aside.
  struct OnDevice {
    uint64_t device = 0;
    std::vector<uint64_t> inodes;
    size_t count = 0;
    bool zero = false;
  };
  static bool Holds(const OnDevice& table, uint64_t inode);
  static void Place(std::vector<uint64_t>& slots, uint64_t inode);
  static void Grow(OnDevice& table);

  std::vector<OnDevice> devices_;  // nearly always one or two
};

}  // namespace qv
