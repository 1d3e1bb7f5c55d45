/*
 * Forks a child with a pipe on its input and another on its output, sends the whole input, reads
 * the output to its end and only then collects the exit status. Reading before waiting matters: a
 * child with more output than the pipe holds would otherwise never finish.
 */
#include "support/run_binary.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace qvtest {

BinaryResult RunBinary(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env, const std::string& input,
                       const std::string& workingDirectory, unsigned closed) {
  int in[2];
  int out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> envText;
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
  envText.push_back("PATH=/usr/bin:/bin");
  std::vector<char*> argv = {const_cast<char*>(QV_BINARY)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // The pointers are taken once envText is complete, because a growing vector would move its
  // strings.
  std::vector<char*> envp;
  for (std::string& entry : envText) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(in[0]);
    // A copy of the write end kept here would stop the child from ever seeing the end of its own
    // input.
    close(in[1]);
    close(out[0]);
    close(out[1]);
    // Closing comes after dup2, which would open the descriptors again.
    if (closed & kInputClosed) close(STDIN_FILENO);
    if (closed & kOutputClosed) close(STDOUT_FILENO);
    if (closed & kErrorClosed) close(STDERR_FILENO);
    alarm(10);
    if (chdir(workingDirectory.c_str()) != 0) _exit(126);
    execve(QV_BINARY, argv.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  // While the parent holds this end, the read loop below cannot reach end of file.
  close(out[1]);
  // The input is small: it fits the pipe, so writing first cannot block.
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
    throw std::runtime_error("write failed");
  }
  close(in[1]);
  BinaryResult result;
  char buffer[4096];
  ssize_t got;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) {
    result.output.append(buffer, static_cast<size_t>(got));
  }
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by SIGSEGV (11) gives 139.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace qvtest
