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

BinaryResult RunBinary(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env, const std::string& input,
                       const std::string& workingDirectory);

}  // namespace qvtest
