/*
 * Builds one FileServices for a run: a DriveRouter that owns the host's file services and, for
 * each letter mapped onto a diskette image, a FatFileServices attached over its own ImageSlot.
 */
#include "platform/hostfs/drive_services.h"

#include <utility>

#include "platform/fatfs/fat_file_services.h"
#include "platform/fs/drive_router.h"
#include "platform/hostfs/image_slot.h"
#include "platform/hostfs/posix_file_services.h"

namespace qv {

std::unique_ptr<FileServices> OpenFileServices(const DriveMap& drives,
                                               const std::string& workingDirectory,
                                               bool wholeProgram) {
  auto posix = std::make_unique<PosixFileServices>(drives, workingDirectory);
  // Has to come before the move into the router, which leaves posix null.
  if (wholeProgram) posix->EndWithoutWaitingForWatches();
  auto router = std::make_unique<DriveRouter>(std::move(posix));
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string& host = drives.HostRoot(letter);
    if (host.empty() || !IsDisketteMapping(host)) continue;
    router->Attach(letter,
                   std::make_unique<FatFileServices>(letter, std::make_unique<ImageSlot>(host)));
  }
  return router;
}

}  // namespace qv
