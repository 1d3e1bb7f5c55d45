#pragma once
// The file services of a run on this host: the host's own file system, and
// a diskette drive of the program's own for every letter mapped onto an
// image file or a block device.

#include <memory>
#include <string>

#include "platform/fs/file_services.h"
#include "platform/hostfs/drive_map.h"

namespace qv {

std::unique_ptr<FileServices> OpenFileServices(const DriveMap& drives,
                                               const std::string& workingDirectory);

}  // namespace qv
