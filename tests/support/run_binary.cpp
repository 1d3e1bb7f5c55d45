/*
 * Starts the binary with fork and execve, its standard streams tied to pipes, and turns its end
 * into one status number. RunBinary does a whole run in one call: it writes the input, reads both
 * outputs to their ends and then waits. BinaryChild leaves those steps to the test and collects
 * the child in Wait, at the latest from the destructor.
 */
#include "support/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace qvtest {
namespace {

// Holds the argument and environment arrays for execve, built before the fork so the child need
// not allocate. argv points into the caller's args, which must outlive this object. The child gets
// just the given variables and PATH, not the test's own environment.
struct Exec {
  std::vector<std::string> envText;
  std::vector<char*> argv;
  std::vector<char*> envp;
  Exec(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
    envText.push_back("PATH=/usr/bin:/bin");
    argv.push_back(const_cast<char*>(QV_BINARY));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Pointers are taken once envText is complete, since its growth could move the strings.
    for (std::string& entry : envText) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }
  // In the child: never returns.
  [[noreturn]] void Run(const std::string& workingDirectory) {
    // A pending alarm survives execve, so the limit holds for the new program too.
    alarm(10);
    if (chdir(workingDirectory.c_str()) != 0) _exit(126);
    execve(QV_BINARY, argv.data(), envp.data());
    // _exit skips the exit handlers and stdio buffers copied from the test process. 127 means
    // execve failed, 126 above that the directory could not be entered.
    _exit(127);
  }
};

void MakePipe(int fds[2]) {
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
}

// Reads both descriptors to their ends, without letting either pipe fill.
void ReadBoth(int out, int err, std::string& output, std::string& errors) {
  pollfd watch[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* into[2] = {&output, &errors};
  int open = 2;
  while (open > 0) {
    // No timeout; an interrupted poll is simply repeated.
    if (poll(watch, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (watch[i].fd < 0 || watch[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(watch[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        into[i]->append(buffer, static_cast<size_t>(got));
      } else {
        close(watch[i].fd);
        // poll skips negative descriptors, so the other stream can go on alone.
        watch[i].fd = -1;
        --open;
      }
    }
  }
}

int StatusOf(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  // For example, SIGALRM is 14 on Linux, which gives 142.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

BinaryResult RunBinary(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env, const std::string& input,
                       const std::string& workingDirectory, unsigned closed) {
  int in[2];
  int out[2];
  int err[2];
  MakePipe(in);
  MakePipe(out);
  MakePipe(err);
  Exec exec(args, env);

  const pid_t child = fork();
  if (child == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    // The child must drop its copy of in[1], or its standard input would never end.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (closed & kInputClosed) close(STDIN_FILENO);
    if (closed & kOutputClosed) close(STDOUT_FILENO);
    if (closed & kErrorClosed) close(STDERR_FILENO);
    exec.Run(workingDirectory);
  }
  // The parent's copies of the write ends have to go, or ReadBoth would never see the end of
  // either stream.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // The input is small: it fits the pipe, so writing first cannot block.
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
    throw std::runtime_error("write failed");
  }
  close(in[1]);
  BinaryResult result;
  ReadBoth(out[0], err[0], result.output, result.errors);
  // Waiting comes after reading, so a child with much output cannot block on a full pipe.
  result.exitCode = StatusOf(child);
  return result;
}

BinaryChild::BinaryChild(const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env,
                         const std::string& workingDirectory) {
  int in[2];
  int out[2];
  MakePipe(in);
  MakePipe(out);
  Exec exec(args, env);
  pid_ = fork();
  // Standard error is not redirected: it goes wherever the test's own does.
  if (pid_ == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    exec.Run(workingDirectory);
  }
  close(in[0]);
  close(out[1]);
  input_ = in[1];
  output_fd_ = out[0];
}

BinaryChild::~BinaryChild() {
  if (pid_ > 0) Wait();
}

bool BinaryChild::ReadUntil(const std::string& text) {
  // Searches everything read so far, so text that arrived earlier succeeds without another read.
  while (output_.find(text) == std::string::npos) {
    char buffer[4096];
    const ssize_t got = output_fd_ < 0 ? 0 : read(output_fd_, buffer, sizeof buffer);
    if (got <= 0) return false;
    output_.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

void BinaryChild::CloseOutput() {
  if (output_fd_ >= 0) close(output_fd_);
  output_fd_ = -1;
}

void BinaryChild::Write(const std::string& keys) {
  if (write(input_, keys.data(), keys.size()) < 0) throw std::runtime_error("write failed");
}

void BinaryChild::CloseInput() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

int BinaryChild::Wait() {
  // Closing first gives a child that waits for input its end of file, so waitpid can return.
  CloseInput();
  CloseOutput();
  const int status = StatusOf(pid_);
  // Tells the destructor that the child is already collected.
  pid_ = -1;
  return status;
}

}  // namespace qvtest
