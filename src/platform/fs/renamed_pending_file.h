#pragma once
// A pending file for file services that have no unnamed files and no
// replacing rename (a diskette image): the data goes under a temporary 8.3
// name (~QVnnnnn.TMP) in the target's folder, which the target's name
// replaces on Commit. Built on the services' own calls only. The name is not
// hidden: the attribute would go over to the copy with the rename.

#include <memory>
#include <string>

#include "platform/fs/file_services.h"

namespace qv {

// Raises 58 or 70 when `rule` does not let the entry `name` go: for Nothing
// any entry, for WritableFile a read-only file (70) or anything that is not a
// normal file (58). Nothing when no entry holds the name.
void CheckReplaceRule(FileServices& files, const std::string& name, ReplaceRule rule);

// RenameFile over what `rule` lets go: the rule's check, the old entry
// deleted (its attributes cleared first), then the rename.
void RenameReplacingByDelete(FileServices& files, const std::string& from, const std::string& to,
                             ReplaceRule rule);

class RenamedPendingFile : public PendingFile {
 public:
  // Creates the temporary file beside `name`. Raises the errors of Create.
  RenamedPendingFile(FileServices& files, const std::string& name);
  ~RenamedPendingFile() override;
  RenamedPendingFile(const RenamedPendingFile&) = delete;
  RenamedPendingFile& operator=(const RenamedPendingFile&) = delete;

  FileHandle& Handle() override { return *handle_; }
  void Commit(ReplaceRule rule) override;
  void Discard() override;

 private:
  FileServices& files_;
  std::string name_;
  std::string temporary_;
  std::unique_ptr<FileHandle> handle_;
  bool closed_ = false;
  bool finished_ = false;
};

}  // namespace qv
