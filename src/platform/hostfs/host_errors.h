#pragma once
// Host errno values turned into the program's error numbers, by what they
// mean to a user.

namespace qv {

// The program's number for a failed host call. ENOENT gives "file not found";
// a caller that can tell a missing directory from a missing file refines it.
int ErrorNumberFor(int hostErrno);

// Raises DosError with ErrorNumberFor(hostErrno).
[[noreturn]] void RaiseHostError(int hostErrno);

}  // namespace qv
