#pragma once
// Host process facts the program reads: environment, command tail, the
// program's own path and the user's name.

#include <string>
#include <vector>

namespace qv {

// Host process facts the program reads.
class ProcessServices {
 public:
  virtual ~ProcessServices() = default;
  virtual std::string GetEnv(const std::string& name) = 0;
  virtual bool HasEnv(const std::string& name) = 0;
  // The arguments after the program's name, as the caller passed them.
  virtual std::vector<std::string> Arguments() = 0;
  virtual std::string ProgramPath() = 0;
  virtual bool WindowsRunning() = 0;
  // The user's full name from the user database, else the login name.
  virtual std::string UserName() = 0;
  // While held, an ending signal (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE)
  // waits; once released, one that came meanwhile takes its course. Held briefly,
  // around steps that must not be cut apart.
  virtual void HoldEndingSignals(bool hold) { (void)hold; }
};

}  // namespace qv
