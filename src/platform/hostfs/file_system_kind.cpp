#include "platform/hostfs/file_system_kind.h"

#include <sys/vfs.h>

namespace qv {

namespace {

constexpr unsigned long kFuse = 0x65735546UL;
constexpr unsigned long kExt = 0xEF53UL;  // ext2, ext3 and ext4 alike
constexpr unsigned long kTmpfs = 0x01021994UL;

}  // namespace

unsigned long FileSystemTypeAt(int descriptor) {
  struct statfs info {};
  if (fstatfs(descriptor, &info) != 0) return kUnknownFileSystem;
  return static_cast<unsigned long>(info.f_type);
}

unsigned long FileSystemTypeAt(const std::string& path) {
  struct statfs info {};
  if (statfs(path.c_str(), &info) != 0) return kUnknownFileSystem;
  return static_cast<unsigned long>(info.f_type);
}

bool IsSharedFileSystem(unsigned long fileSystemType) {
  switch (fileSystemType) {
    case kUnknownFileSystem:
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x564CUL:      // NCP
    case kFuse:         // sshfs, glusterfs, s3fs, virtiofs...
    case 0x01021997UL:  // 9P
    case 0x00C36400UL:  // Ceph
    case 0x5346414FUL:  // AFS
    case 0x6B414653UL:  // kAFS
    case 0x73757245UL:  // Coda
    case 0x01161970UL:  // GFS2
    case 0x7461636FUL:  // OCFS2
    case 0x0BD00BD0UL:  // Lustre
    case 0x47504653UL:  // GPFS
    case 0x20030528UL:  // OrangeFS
    case 0x786F4256UL:  // VirtualBox shared folders
      return true;
    default:
      return false;
  }
}

bool IsExtOrTmpfs(unsigned long fileSystemType) {
  return fileSystemType == kExt || fileSystemType == kTmpfs;
}

int64_t TimeStepOf(unsigned long fileSystemType) {
  switch (fileSystemType) {
    case 0x4D44UL:  // FAT: vfat and msdos
      return 2'000'000'000;
    case kFuse:
      return 1'000'000'000;
    case 0x2011BAB0UL:  // exFAT
      return 10'000'000;
    default:
      return 1;
  }
}

bool IsUserSpaceFileSystem(unsigned long fileSystemType) {
  return fileSystemType == kFuse;
}

}  // namespace qv
