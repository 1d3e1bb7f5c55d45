#include "support/host_files.h"

#include "platform/hostfs/drive_map.h"
#include "platform/hostfs/posix_file_services.h"

namespace qvtest {

HostFiles::HostFiles(const std::string& driveMapping, const std::string& workingDirectory) {
  qv::ParsedDrives parsed = qv::ParseDriveMappings(driveMapping);
  bad_ = parsed.badEntries;
  services_ = std::make_unique<qv::PosixFileServices>(parsed.drives, workingDirectory);
}

HostFiles::~HostFiles() = default;

}  // namespace qvtest
