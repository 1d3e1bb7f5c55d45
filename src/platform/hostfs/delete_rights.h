#pragma once
// Whether the host would let this process delete a file, asked before a move
// copies it: a move whose source must stay is no move.

#include <string>

namespace qv {

// The error number unlinking `name` in the host folder `folder` would meet:
// the folder cannot be written (its permissions, a read-only mount), or it
// is sticky and neither it nor the file belongs to this user. 0 otherwise,
// and when the folder cannot be looked at (the delete then meets the reason
// itself).
int DeleteRefusalIn(const std::string& folder, const std::string& name);

}  // namespace qv
