#pragma once
// The DOS error number an action raises, 0 when it raises none.

#include <functional>

#include "platform/fs/dos_error.h"

namespace qvtest {

inline int DosErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const qv::DosError& error) {
    return error.number();
  }
  return 0;
}

}  // namespace qvtest
