#pragma once
// A set of file identities that stays small with hundreds of thousands of
// them: the inodes of each device in one open table, 32 bits a slot while
// every inode fits (64 from the first that does not), no heap node per file.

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
  // A slot holding 0 is empty, so inode 0 is kept aside. Only one of the
  // two tables is in use.
  struct OnDevice {
    uint64_t device = 0;
    std::vector<uint32_t> narrow;
    std::vector<uint64_t> wide;
    size_t count = 0;
    bool zero = false;
    bool isWide = false;
  };
  static bool Holds(const OnDevice& table, uint64_t inode);
  static void Add(OnDevice& table, uint64_t inode);

  std::vector<OnDevice> devices_;  // nearly always one or two
};

}  // namespace qv
