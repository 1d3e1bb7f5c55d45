/*
 * Parses a drive mapping, keeps the entries the parser reports as bad and opens the file services
 * over the drives it found.
 */
#include "support/host_files.h"

#include "platform/hostfs/drive_map.h"
#include "platform/hostfs/drive_services.h"

namespace qvtest {

HostFiles::HostFiles(const std::string& driveMapping, const std::string& workingDirectory) {
  qv::ParsedDrives parsed = qv::ParseDriveMappings(driveMapping, workingDirectory);
  bad_ = parsed.badEntries;
  services_ = qv::OpenFileServices(parsed.drives, workingDirectory);
}

HostFiles::~HostFiles() = default;

}  // namespace qvtest
