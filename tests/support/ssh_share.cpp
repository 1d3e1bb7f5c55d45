/*
 * Brings up a private sshd and two sshfs clients as child processes, and takes them down again by
 * pid. Start runs the steps in order, keys, server, mounts, and the first that fails records a
 * reason and ends the chain. All children append to one log in the temporary folder, from which
 * failure reasons quote the tail. A pid of -1 means there is no process left to signal, and a
 * client's mounted flag tells whether its folder still has to be detached.
 */
#include "support/ssh_share.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <set>
#include <sstream>
#include <thread>

extern char** environ;

namespace qvtest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The f_type that statfs reports for a FUSE file system, which is what sshfs mounts.
constexpr unsigned long kFuseMagic = 0x65735546UL;

// The first of the usual places that holds the program.
std::string FindProgram(const std::string& name) {
  std::vector<std::string> places;
  if (const char* path = getenv("PATH")) {
    std::stringstream parts(path);
    for (std::string part; std::getline(parts, part, ':');) places.push_back(part);
  }
  // sshd often lives in an sbin directory, which an ordinary user's PATH may leave out.
  places.insert(places.end(), {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
  for (const std::string& place : places) {
    const fs::path candidate = fs::path(place) / name;
    if (!place.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// Starts a program with standard input from /dev/null and both outputs
// appended to `log`. Returns its pid, or -1.
pid_t Spawn(const std::vector<std::string>& args, const fs::path& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Appending lets several children share one log without overwriting each other.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so args[0] has to be a full path, as FindProgram returns.
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

// A true answer also reaps the child, so it comes only once for a pid; after it the number may
// belong to another process.
bool Exited(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

// Waits for a child to end; after `patience` it is killed.
void Reap(pid_t pid, std::chrono::milliseconds patience) {
  // Zero and negative pids mean process groups or every process to kill and waitpid, so they must
  // not get through.
  if (pid <= 0) return;
  const auto deadline = Clock::now() + patience;
  while (Clock::now() < deadline) {
    if (Exited(pid)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

bool RunToEnd(const std::vector<std::string>& args, const fs::path& log) {
  const pid_t pid = Spawn(args, log);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// A port nobody listens on now.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = -1;
  // The port in the address is still 0, which makes the kernel choose a free one; getsockname then
  // tells which.
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) close(fd);
  return port;
}

// A completed connection shows that the server is listening, which a running process alone does
// not.
bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok =
      fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

bool IsFuseMount(const fs::path& where) {
  struct statfs info {};
  // A failing statfs, as on a mount whose process is dead, counts as no mount.
  return statfs(where.c_str(), &info) == 0 && static_cast<unsigned long>(info.f_type) == kFuseMagic;
}

// The parent of a process, or -1 when it is gone or only waits to be reaped.
pid_t ParentOf(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char buffer[512];
  const ssize_t got = read(fd, buffer, sizeof buffer - 1);
  close(fd);
  if (got <= 0) return -1;
  const std::string text(buffer, static_cast<size_t>(got));
  // The command name stands in parentheses and may hold blanks.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  // For "812 (my sshd) S 790 ..." the rest begins after the last parenthesis, giving state S and
  // parent 790. Searching from the end also copes with a name that holds a parenthesis itself.
  std::istringstream rest(text.substr(close + 1));
  std::string state;
  pid_t parent = -1;
  rest >> state >> parent;
  return state == "Z" ? -1 : parent;
}

// Every process below `root`, found through /proc.
std::vector<pid_t> DescendantsOf(pid_t root) {
  std::set<pid_t> found{root};
  bool grew = true;
  // One pass is not enough when a child is listed before its parent. With root 100, process 101
  // under 102 and 102 under 100, the first pass adds 102 and the second adds 101.
  while (grew) {
    grew = false;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t pid = std::stoi(name);
      // The -1 for vanished and zombie processes is never in the set, so these are left out.
      if (!found.count(pid) && found.count(ParentOf(pid))) grew = found.insert(pid).second;
    }
  }
  found.erase(root);
  return {found.begin(), found.end()};
}

std::string UserName() {
  const passwd* entry = getpwuid(geteuid());
  return entry ? entry->pw_name : "root";
}

}  // namespace

SshShare::SshShare() : SshShare(fs::path()) {}

SshShare::SshShare(const fs::path& served, int serverUmask)
    : served_(served), serverUmask_(serverUmask) {
  if (served_.empty()) {
    served_ = dir_ / "share";
    fs::create_directories(served_);
  }
  // Set before Start, so Mount() and Mount2() have their paths even when start-up fails.
  mounts_ = {Client{dir_ / "mnt"}, Client{dir_ / "mnt2"}};
  Start();
}

// The mounts go first, while the server can still answer, and before dir_ is destroyed: its
// recursive removal would otherwise reach through a live mount and delete the served files.
// Sessions are signalled before the sshd, because once it ends they get another parent and
// DescendantsOf no longer finds them.
SshShare::~SshShare() {
  for (Client& client : mounts_) Unmount(client);
  if (server_ > 0) {
    for (pid_t session : DescendantsOf(server_)) kill(session, SIGTERM);
    kill(server_, SIGTERM);
    Reap(server_, std::chrono::seconds(2));
  }
}

// Returns false so that a step can record its reason and stop the chain in one statement.
bool SshShare::Fail(const std::string& reason) {
  reason_ = reason;
  return false;
}

std::string SshShare::LogTail() const {
  std::ifstream log(dir_ / "log");
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  if (text.size() > 400) text = text.substr(text.size() - 400);
  return text;
}

// Failures reported through Fail are recorded, not thrown, so the constructor completes and the
// destructor still ends whatever was started.
void SshShare::Start() {
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    Fail(std::string("/dev/fuse: ") + strerror(errno));
    return;
  }
  for (const char* program : {"sshd", "sshfs", "ssh-keygen", "ssh"}) {
    if (FindProgram(program).empty()) {
      Fail(std::string(program) + " is not installed (scripts/install-deps installs it)");
      return;
    }
  }
  // sshd started by root insists on its privilege separation directory,
  // which the system's own service would have made.
  if (geteuid() == 0 && !fs::exists("/run/sshd")) {
    std::error_code ignored;
    fs::create_directories("/run/sshd", ignored);
    // The mode is set explicitly because the umask affects the creation, and sshd refuses this
    // directory when group or others can write to it.
    chmod("/run/sshd", 0755);
  }
  available_ = MakeKeys() && StartServer() && MountBoth();
}

bool SshShare::MakeKeys() {
  const std::string keygen = FindProgram("ssh-keygen");
  for (const char* key : {"host_key", "client_key"}) {
    if (!RunToEnd({keygen, "-q", "-t", "ed25519", "-N", "", "-f", (dir_ / key).string()},
                  dir_ / "log")) {
      return Fail("ssh-keygen failed: " + LogTail());
    }
  }
  // The client key just made becomes the one key the server accepts.
  fs::copy_file(dir_ / "client_key.pub", dir_ / "authorized_keys");
  return true;
}

// Called again for each port tried; both files are rewritten, so server and client agree on the
// port. They are closed on return, before any process reads them.
void SshShare::WriteConfigs(int port) {
  std::ofstream server(dir_ / "sshd_config");
  // StrictModes is off because sshd would otherwise reject a key file below a directory that
  // everyone may write to, such as /tmp. Root may log in by key, which is needed when the tests
  // run as root. internal-sftp needs no separate sftp-server program.
  server << "Port " << port << "\nListenAddress 127.0.0.1\n"
         << "HostKey " << (dir_ / "host_key").string() << "\n"
         << "AuthorizedKeysFile " << (dir_ / "authorized_keys").string() << "\n"
         << "PidFile none\nStrictModes no\nUsePAM no\nPermitRootLogin prohibit-password\n"
         << "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
         << "Subsystem sftp internal-sftp";
  // The Subsystem line is still open here, so the mask becomes its option: 18 decimal is written
  // as " -u 022".
  if (serverUmask_ >= 0) {
    std::ostringstream mask;
    mask << std::oct << std::setw(3) << std::setfill('0') << serverUmask_;
    server << " -u " << mask.str();
  }
  server << "\nLogLevel ERROR\n";
  std::ofstream client(dir_ / "ssh_config");
  // The host key is new for every share, so it is neither checked nor remembered. BatchMode makes
  // ssh fail where it would otherwise wait for an answer.
  client << "Host *\n  Port " << port << "\n  IdentityFile " << (dir_ / "client_key").string()
         << "\n  IdentitiesOnly yes\n  StrictHostKeyChecking no\n"
         << "  UserKnownHostsFile /dev/null\n  BatchMode yes\n  LogLevel ERROR\n";
}

bool SshShare::StartServer() {
  const std::string sshd = FindProgram("sshd");
  // Another program may take the free port first: a few tries.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int port = FreePort();
    if (port <= 0) return Fail("no free port on 127.0.0.1");
    WriteConfigs(port);
    // With -D sshd stays in the foreground, so this pid is the listener itself, and -e sends its
    // messages to the log.
    server_ = Spawn({sshd, "-D", "-e", "-f", (dir_ / "sshd_config").string()}, dir_ / "log");
    if (server_ <= 0) return Fail("sshd could not be started");
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < deadline) {
      if (Accepts(port)) return true;
      if (Exited(server_)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!Exited(server_)) kill(server_, SIGKILL);
    Reap(server_, std::chrono::seconds(1));
    server_ = -1;
  }
  return Fail("sshd did not start: " + LogTail());
}

bool SshShare::MountBoth() {
  const std::string sshfs = FindProgram("sshfs");
  const std::string remote = UserName() + "@127.0.0.1:" + served_.string();
  // Both clients connect at once: start-up costs one handshake, not two.
  for (Client& client : mounts_) {
    fs::create_directories(client.where);
    // With -f sshfs stays in the foreground and remains a direct child that can be waited for.
    client.pid =
        Spawn({sshfs, "-f", "-F", (dir_ / "ssh_config").string(), remote, client.where.string()},
              dir_ / "log");
    if (client.pid <= 0) return Fail("sshfs could not be started");
  }
  // One deadline covers both mounts together.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  for (Client& client : mounts_) {
    // Until the mount appears, the folder is a plain local one, and files written there would
    // never reach the server.
    while (!IsFuseMount(client.where)) {
      if (Exited(client.pid)) {
        // Exited has already reaped it, so Unmount must not signal this number.
        client.pid = -1;
        return Fail("sshfs ended: " + LogTail());
      }
      if (Clock::now() > deadline) return Fail("sshfs did not mount: " + LogTail());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    client.mounted = true;
  }
  return true;
}

void SshShare::Unmount(Client& client) {
  // Unmounting directly needs privileges; fusermount3 does it for an ordinary user. Both detach
  // lazily, so open files do not hold it up, and a mount whose process is dead is removed too. A
  // second call finds nothing to do.
  if (client.mounted && umount2(client.where.c_str(), MNT_DETACH) != 0) {
    RunToEnd({FindProgram("fusermount3"), "-u", "-z", client.where.string()}, dir_ / "log");
  }
  client.mounted = false;
  if (client.pid > 0) {
    kill(client.pid, SIGTERM);
    Reap(client.pid, std::chrono::seconds(2));
  }
  client.pid = -1;
}

void SshShare::KillServer() {
  if (server_ <= 0) return;
  kill(server_, SIGSTOP);  // no new sessions while the old ones go
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  // The listing is repeated because a session may start another process while it is being read.
  // Killed sessions stay zombies under the stopped sshd, which cannot reap them; ParentOf reports
  // these as -1, so the list does become empty.
  for (auto sessions = DescendantsOf(server_); !sessions.empty() && Clock::now() < deadline;
       sessions = DescendantsOf(server_)) {
    for (pid_t session : sessions) kill(session, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // SIGKILL works on a stopped process as well, so no SIGCONT is needed.
  kill(server_, SIGKILL);
  Reap(server_, std::chrono::seconds(2));
  server_ = -1;
  // sshfs ends when its connection is lost, and takes its mount with it:
  // wait for both, so what follows meets the share as a user would.
  for (Client& client : mounts_) {
    while (Clock::now() < deadline && IsFuseMount(client.where)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A mount that outlasts the deadline keeps its flag and pid, which leaves it to the
    // destructor.
    client.mounted = IsFuseMount(client.where);
    if (!client.mounted) {
      Reap(client.pid, std::chrono::seconds(2));
      client.pid = -1;
    }
  }
}

void SshShare::KillFirstClient() {
  Client& client = mounts_[0];
  if (client.pid <= 0) return;
  // SIGKILL gives sshfs no chance to unmount. The mounted flag stays true, so the destructor still
  // detaches the dead mount although the pid is gone.
  kill(client.pid, SIGKILL);
  Reap(client.pid, std::chrono::seconds(2));
  client.pid = -1;
}

}  // namespace qvtest
