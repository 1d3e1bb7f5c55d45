#pragma once
// Runs build/qv as a child process with pipes for standard input and output.

#include <map>
#include <string>
#include <vector>

namespace qvtest {

struct BinaryResult {
  int exitCode = -1;   // the exit status, or 128 + signal
  std::string output;  // standard output
  std::string errors;  // standard error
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

// build/qv running with pipes the test works step by step: read its output
// up to a text, answer, close the reading end. Killed by SIGALRM after 10
// seconds, as above.
class BinaryChild {
 public:
  BinaryChild(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
              const std::string& workingDirectory);
  ~BinaryChild();
  BinaryChild(const BinaryChild&) = delete;
  BinaryChild& operator=(const BinaryChild&) = delete;

  // Reads standard output until it holds `text` (true) or ends (false).
  bool ReadUntil(const std::string& text);
  // The reader goes away: later writes of the child meet a closed pipe.
  void CloseOutput();
  void Write(const std::string& keys);
  void CloseInput();
  // Closes what is still open and returns the exit status, or 128 + signal.
  int Wait();
  const std::string& Output() const { return output_; }

 private:
  int pid_ = -1;
  int input_ = -1;
  int output_fd_ = -1;
  std::string output_;
};

}  // namespace qvtest
