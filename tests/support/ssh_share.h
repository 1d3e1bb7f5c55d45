#pragma once
// A real network share for the tests: a private sshd on 127.0.0.1 with its
// own throwaway host and client keys, config and port in a temporary folder,
// and one served folder mounted twice with sshfs. The second mount is
// another client of the same share: what it changes, the first hears of only
// through the server. Everything is unmounted and every process started here
// is ended by its pid when the object goes. Where /dev/fuse, sshfs, sshd or
// ssh-keygen is missing, Available() is false and Reason() says why.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace qvtest {

class SshShare {
 public:
  // Serves a fresh folder of its own.
  SshShare();
  // Serves `served` (for example a small tmpfs, for a full share); an empty
  // path serves a fresh folder. `serverUmask`, when given, is the mask the
  // server applies to the modes of files it creates (sshd's own otherwise).
  explicit SshShare(const std::filesystem::path& served, int serverUmask = -1);
  ~SshShare();
  SshShare(const SshShare&) = delete;
  SshShare& operator=(const SshShare&) = delete;

  bool Available() const { return available_; }
  const std::string& Reason() const { return reason_; }

  // The folder as the server holds it.
  const std::filesystem::path& Served() const { return served_; }
  // The two sshfs mounts of that folder.
  const std::filesystem::path& Mount() const { return mounts_[0].where; }
  const std::filesystem::path& Mount2() const { return mounts_[1].where; }

  // Kills the server side at once: the sshd and every session it runs.
  // sshfs ends when its connection is lost and unmounts itself: afterwards
  // both mount folders are plain empty folders again.
  void KillServer();
  // Ends the sshfs process of the first mount: its folder becomes a dead
  // mount (ENOTCONN) until it is unmounted.
  void KillFirstClient();

 private:
  struct Client {
    std::filesystem::path where;
    pid_t pid = -1;
    bool mounted = false;
  };

  void Start();
  bool Fail(const std::string& reason);
  bool MakeKeys();
  void WriteConfigs(int port);
  bool StartServer();
  bool MountBoth();
  void Unmount(Client& client);
  std::string LogTail() const;

  TempDir dir_;
  std::filesystem::path served_;
  std::vector<Client> mounts_;
  int serverUmask_ = -1;
  pid_t server_ = -1;
  bool available_ = false;
  std::string reason_;
};

#define QV_REQUIRE_SHARE(share) \
  if (!(share).Available()) GTEST_SKIP() << "needs an sshfs share: " << (share).Reason()

}  // namespace qvtest
