#pragma once
// Calls a file system was found to refuse, remembered for the run. A refusal
// is not free: on a network share each one is a round trip to its client
// or server, paid again for every file when it is not remembered.

namespace qv {

struct RefusedCalls {
  // renameat2 with RENAME_NOREPLACE (FUSE shares, NFS, SMB): a new name
  // is then given exclusively by a link.
  bool exclusiveRename = false;
};

}  // namespace qv
