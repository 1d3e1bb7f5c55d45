#pragma once
// Runs build/qv as a child process with pipes for standard input and output.

#include <map>
#include <string>
#include <vector>

namespace qvtest {

struct BinaryResult {
  int exitCode = -1;   // the exit status, or 128 + signal
  std::string output;  // standard output
};

// Standard streams the child starts without (bits to combine).
enum ClosedStreams : unsigned {
  kNoneClosed = 0,
  kInputClosed = 1,
  kOutputClosed = 2,
  kErrorClosed = 4
};

// The child is killed by SIGALRM after 10 seconds, so a hang shows as exit
// code 142 instead of stopping the tests.
BinaryResult RunBinary(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env, const std::string& input,
                       const std::string& workingDirectory, unsigned closed = kNoneClosed);

}  // namespace qvtest
