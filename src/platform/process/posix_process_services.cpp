/*
 * Copies the arguments and environment once at construction and answers lookups from those copies,
 * while the user's name is asked of the system at each call. Environment entries stay whole
 * NAME=value strings, and one front-to-back search serves both the value and the presence check.
 * Signal holding keeps no state here.
 */
#include "platform/process/posix_process_services.h"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace qv {

PosixProcessServices::PosixProcessServices(int argc, const char* const* argv,
                                           const char* const* envp) {
  for (int k = 0; k < argc && argv != nullptr && argv[k] != nullptr; ++k) {
    arguments_.emplace_back(argv[k]);
  }
  for (size_t k = 0; envp != nullptr && envp[k] != nullptr; ++k) environment_.emplace_back(envp[k]);
}

const std::string* PosixProcessServices::Find(const std::string& name) const {
  for (const std::string& entry : environment_) {
    // For PATH=/bin, PATH matches because index 4 is '='; PAT fails, as index 3 is 'H'.
    if (entry.size() > name.size() && entry[name.size()] == '=' &&
        entry.compare(0, name.size(), name) == 0) {
      return &entry;
    }
  }
  return nullptr;
}

std::string PosixProcessServices::GetEnv(const std::string& name) {
  const std::string* entry = Find(name);
  return entry ? entry->substr(name.size() + 1) : std::string();
}

bool PosixProcessServices::HasEnv(const std::string& name) {
  return Find(name) != nullptr;
}

std::vector<std::string> PosixProcessServices::Arguments() {
  if (arguments_.empty()) return {};
  return std::vector<std::string>(arguments_.begin() + 1, arguments_.end());
}

std::string PosixProcessServices::ProgramPath() {
  return arguments_.empty() ? std::string() : arguments_.front();
}

void PosixProcessServices::HoldEndingSignals(bool hold) {
  // The crash signals stay open: one that is blocked when it strikes ends
  // the process at once, without its last words.
  sigset_t set;
  sigemptyset(&set);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    sigaddset(&set, signalNumber);
  }
  // Holds are not counted: one release unblocks these signals however many holds came before.
  sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

std::string PosixProcessServices::UserName() {
  return UserNameOf(getuid());
}

std::string UserNameOf(uid_t uid) {
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  int failure = 0;
  // ERANGE means the entry did not fit. From 16384 bytes, six doublings reach 1 MiB; if that is
  // still too small, the name comes back empty.
  while ((failure = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (failure != 0 || found == nullptr) return {};
  std::string fullName = entry.pw_gecos ? entry.pw_gecos : "";
  // Without a comma the whole field is kept; a field that starts with one gives an empty name, so
  // the login name is used.
  fullName = fullName.substr(0, fullName.find(','));
  if (!fullName.empty()) return fullName;
  return entry.pw_name ? entry.pw_name : "";
}

}  // namespace qv
