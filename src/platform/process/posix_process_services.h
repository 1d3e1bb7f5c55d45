#pragma once
// The process facts the program reads: environment, arguments, the user.

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/process/process_services.h"

namespace qv {

class PosixProcessServices : public ProcessServices {
 public:
  // `argv` and `envp` as main receives them (envp may be `environ`); both
  // are copied, so later changes to the process's environment are not seen.
  PosixProcessServices(int argc, const char* const* argv, const char* const* envp);

  std::string GetEnv(const std::string& name) override;
  bool HasEnv(const std::string& name) override;
  std::vector<std::string> Arguments() override;
  // argv[0] exactly as given; its last component ("/" or "\" before it) is
  // the program's file name.
  std::string ProgramPath() override;
  bool WindowsRunning() override { return false; }
  std::string UserName() override;
  void HoldEndingSignals(bool hold) override;

 private:
  const std::string* Find(const std::string& name) const;

  std::vector<std::string> arguments_;
  std::vector<std::string> environment_;
};

// The full name of the user database entry for `uid` (the GECOS field up to
// its first ","), else its login name, else empty.
std::string UserNameOf(uid_t uid);

}  // namespace qv
