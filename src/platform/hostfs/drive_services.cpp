#include "platform/hostfs/drive_services.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/fatfs/fat_file_services.h"
#include "platform/fs/drive_router.h"
#include "platform/hostfs/image_slot.h"
#include "platform/hostfs/posix_file_services.h"

namespace qv {

std::unique_ptr<FileServices> OpenFileServices(const DriveMap& drives,
                                               const std::string& workingDirectory) {
  auto posix = std::make_unique<PosixFileServices>(drives, workingDirectory);
  auto router = std::make_unique<DriveRouter>(std::move(posix));
  std::vector<std::pair<char, std::string>> diskettes;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string& host = drives.HostRoot(letter);
    if (host.empty() || !IsDisketteMapping(host)) continue;
    // A second letter onto the same image is the same drive, so that a copy
    // from one onto the other is a copy onto itself, not a second writer.
    const auto same = std::find_if(diskettes.begin(), diskettes.end(), [&](const auto& earlier) {
      return SameDisketteMapping(earlier.second, host);
    });
    if (same != diskettes.end()) {
      router->Share(letter, same->first);
      continue;
    }
    diskettes.emplace_back(letter, host);
    router->Attach(letter,
                   std::make_unique<FatFileServices>(letter, std::make_unique<ImageSlot>(host)));
  }
  return router;
}

}  // namespace qv
