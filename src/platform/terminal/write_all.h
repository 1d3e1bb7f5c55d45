#pragma once
// Writing every byte to a descriptor, the one loop the terminal code uses.

#include <string_view>

namespace qv {

// Writes all of `bytes`, again after an interruption. When the descriptor
// cannot take more for now, waits up to `waitMillis` for it (-1: as long as
// it takes). False when the bytes could not all be written (the reader is
// gone, the wait ran out). Async-signal-safe: only write() and poll().
bool WriteAll(int fd, std::string_view bytes, int waitMillis);

}  // namespace qv
