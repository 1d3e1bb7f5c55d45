// Diskettes of any bytes: the boot sector, FAT and directory readers. The
// input is laid over a blank 1.44 MB diskette: its first half from the boot
// sector on, its second half over the root directory. A diskette that opens
// must list and read without a fault; a file written to it must read back,
// and the diskette must still open afterwards.

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "fuzz_check.h"
#include "platform/fatfs/fat_file.h"
#include "platform/fatfs/fat_layout.h"
#include "platform/fatfs/fat_volume.h"
#include "platform/fatfs/memory_device.h"
#include "platform/fs/dos_error.h"

namespace {

using qv::fat::DirectoryId;
using qv::fat::Volume;

// Boot sector and two FATs of two sectors each.
constexpr size_t kRootOffset = 5 * 512;

std::vector<uint8_t> Image(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> blank =
      qv::fat::BlankImage(qv::fat::StandardGeometries()[0], 1);
  std::vector<uint8_t> image = blank;
  const size_t half = size / 2;
  std::copy(data, data + half, image.begin());
  std::copy(data + half, data + size, image.begin() + kRootOffset);
  return image;
}

// Lists every folder and reads every file to its end.
void ReadEverything(Volume& volume) {
  std::vector<DirectoryId> pending = {qv::fat::kRoot};
  std::set<DirectoryId> seen;
  while (!pending.empty()) {
    const DirectoryId directory = pending.back();
    pending.pop_back();
    FUZZ_CHECK(seen.insert(directory).second);  // the mount check rules out loops
    for (const qv::fat::Entry& entry : volume.List(directory)) {
      if (entry.IsDirectory()) {
        pending.push_back(entry.firstCluster);
        continue;
      }
      qv::fat::FatFile file(volume, entry);
      std::vector<uint8_t> buffer(4096);
      uint64_t total = 0;
      while (size_t got = file.Read(buffer)) total += got;
      FUZZ_CHECK(total == entry.size);
    }
  }
}

void WriteOneFile(Volume& volume, qv::fat::MemoryDevice& device) {
  const std::vector<uint8_t> bytes(3000, 0x5A);
  try {
    qv::fat::FatFile file(volume, qv::fat::kRoot, "fuzzed new file.txt", std::nullopt, 0x20);
    file.Write(bytes);
    file.Close();
  } catch (const qv::DosError& error) {
    FUZZ_CHECK(error.number() == qv::err::kDiskFull);
    return;
  }
  Volume again(device);
  const auto entry = again.Find(qv::fat::kRoot, "FUZZED NEW FILE.TXT");
  FUZZ_CHECK(entry && entry->size == bytes.size());
  qv::fat::FatFile file(again, *entry);
  std::vector<uint8_t> back(bytes.size());
  FUZZ_CHECK(file.Read(back) == bytes.size() && back == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::fat::MemoryDevice device(Image(data, size));
  try {
    Volume volume(device);
    ReadEverything(volume);
    WriteOneFile(volume, device);
  } catch (const qv::DosError& error) {
    // Only a damaged diskette or a full one is refused.
    FUZZ_CHECK(error.number() == qv::err::kDiskError || error.number() == qv::err::kDiskFull);
  }
  return 0;
}
