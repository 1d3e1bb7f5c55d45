#pragma once
// Names that must go if a caught signal ends the program: the hidden
// temporaries of copies under way. The handler of the ending signals calls
// RemoveTemporariesNow(); the file services register a name for as long as it
// exists.

#include <string>

namespace qv {

// Registers `name` in the directory `directoryFd` for removal at a signal,
// from construction to destruction. The descriptor must stay open meanwhile.
// When every slot is taken, the name is not registered (a signal then leaves
// it behind, hidden); the program holds one or two at a time.
class TemporaryNameGuard {
 public:
  TemporaryNameGuard(int directoryFd, const std::string& name);
  ~TemporaryNameGuard();
  TemporaryNameGuard(const TemporaryNameGuard&) = delete;
  TemporaryNameGuard& operator=(const TemporaryNameGuard&) = delete;

  bool Registered() const { return slot_ >= 0; }

 private:
  int slot_ = -1;
};

// Removes every registered name. Async-signal-safe: unlinkat only.
void RemoveTemporariesNow();

}  // namespace qv
