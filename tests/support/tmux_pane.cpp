/*
 * Drives a shell in a detached tmux session by running tmux commands through popen and reading
 * back what they print. Each pane has a server of its own, reached by its socket name. Input is
 * only sent, not awaited, so a test calls WaitFor before it looks at the result.
 */
#include "support/tmux_pane.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <sstream>
#include <thread>

namespace qvtest {

std::string ShellOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
  pclose(pipe);
  return output;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  // A single quote cannot be escaped inside single quotes, so it closes them, adds an escaped one
  // and opens them again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool TmuxAvailable() {
  return ShellOutput("command -v tmux").find("tmux") != std::string::npos;
}

TmuxPane::TmuxPane(int width, int height, const std::string& environment) {
  static std::atomic<int> sessions{0};
  // The pid separates test processes and the counter separates panes within one, so kill-server
  // ends just this pane's server.
  socket_ = "qv-test-" + std::to_string(getpid()) + "-" + std::to_string(sessions++);
  // The empty configuration file keeps a user's own tmux settings out.
  Tmux("-f /dev/null new-session -d -x " + std::to_string(width) + " -y " + std::to_string(height) +
       " " + ShellQuote("env " + environment + " LANG=C.UTF-8 PS1='$ ' sh"));
  WaitFor("$");  // the prompt (the capture drops the blank after it)
}

TmuxPane::~TmuxPane() {
  Tmux("kill-server");
}

std::string TmuxPane::Tmux(const std::string& arguments) const {
  // Error messages are merged into the result, so a failed command returns its message as text.
  return ShellOutput("tmux -L " + socket_ + " " + arguments + " 2>&1");
}

void TmuxPane::Type(const std::string& text) const {
  // With -l the text is literal: "Enter" arrives as five letters, whereas Press sends the key of
  // that name.
  Tmux("send-keys -l " + ShellQuote(text));
}

void TmuxPane::Press(const std::string& key) const {
  Tmux("send-keys " + key);
}

std::string TmuxPane::Text() const {
  return Tmux("capture-pane -p");
}

std::string TmuxPane::Styled() const {
  return Tmux("capture-pane -p -e");
}

std::string TmuxPane::Flag(const std::string& name) const {
  std::string value = Tmux("display -p '#{" + name + "}'");
  while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
  return value;
}

pid_t TmuxPane::ShellPid() const {
  // stol throws when tmux gives no number.
  return static_cast<pid_t>(std::stol(Flag("pane_pid")));
}

bool TmuxPane::WaitFor(const std::string& text, std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Polls about every 30 ms; a limit of zero gives false without looking.
  while (std::chrono::steady_clock::now() < deadline) {
    if (Text().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return false;
}

std::string LineWith(const std::string& styled, const std::string& text) {
  std::istringstream lines(styled);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find(text) == std::string::npos) continue;
    // Resets are dropped so that a comparison sees the styles that are switched on, however they
    // are ended.
    for (const char* reset : {"\x1b[39m", "\x1b[49m", "\x1b[0m", "\x1b[m"}) {
      for (size_t at; (at = line.find(reset)) != std::string::npos;) {
        line.erase(at, std::string(reset).size());
      }
    }
    return line;
  }
  // The message stands in for the line, so a failed comparison shows what was missing.
  return "<no line with " + text + ">";
}

}  // namespace qvtest
