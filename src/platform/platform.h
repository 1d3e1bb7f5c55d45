#pragma once
// Everything the program reaches of its host, handed to a run.

#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/fs/file_services.h"
#include "platform/process/process_services.h"

namespace qv {

struct Platform {
  Console& console;
  FileServices& files;
  ProcessServices& process;
  // Entries of QV_DRIVES that could not be used, reported after the banner.
  std::vector<std::string> badDriveMappings;
};

}  // namespace qv
