#pragma once
// How one command-line argument is read: as DOS words (options, drive paths,
// masks), as a Linux path, or as neither for sure. A Linux user's
// "/media/usb" must not turn on /M, and a DOS user's "/V/M" or "a:/v" must
// keep its options.

#include <functional>
#include <string>
#include <string_view>

#include "platform/fs/file_services.h"

namespace qv {

enum class ArgumentReading {
  DosWords,  // split by the DOS rules, as always
  HostPath,  // one path word, named by its drive
  Unclear,   // a path that does not exist, or options: the run must stop
};

// `entryAt` tells what lies at a host path (relative to the working
// directory). Arguments beginning with "./", "../" or "~/" are paths; one
// beginning with "/" is a path when it exists, or when its directory exists
// and it is not made of DOS option words only; a relative one holding a "/"
// after a name is a path, unless what follows its slashes reads as
// two-character options ("SRC/V"), when it is a path only if it exists.
ArgumentReading ReadArgument(std::string_view argument,
                             const std::function<HostEntry(const std::string&)>& entryAt);

}  // namespace qv
