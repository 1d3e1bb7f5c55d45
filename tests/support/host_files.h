#pragma once
// The real file services over a drive mapping, as a test builds them.

#include <memory>
#include <string>
#include <vector>

#include "platform/fs/file_services.h"

namespace qvtest {

class HostFiles {
 public:
  HostFiles(const std::string& driveMapping, const std::string& workingDirectory);
  ~HostFiles();
  qv::FileServices& services() { return *services_; }
  std::vector<std::string> badEntries() const { return bad_; }

 private:
  std::unique_ptr<qv::FileServices> services_;
  std::vector<std::string> bad_;
};

}  // namespace qvtest
