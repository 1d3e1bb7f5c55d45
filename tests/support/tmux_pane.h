#pragma once
// A real terminal for tests: one tmux server of its own (a socket name no
// other test uses) with an 80 x 25 pane running a plain shell.

#include <sys/types.h>

#include <chrono>
#include <string>

namespace qvtest {

// Runs a shell command and returns what it printed.
std::string ShellOutput(const std::string& command);
// The text as one single-quoted shell word.
std::string ShellQuote(const std::string& text);
bool TmuxAvailable();

class TmuxPane {
 public:
  // A pane of `width` x `height` whose shell has `environment` (words such
  // as "TERM=dumb", or "-u TERM" to unset one) besides a UTF-8 locale.
  explicit TmuxPane(int width = 80, int height = 25, const std::string& environment = "");
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  std::string Tmux(const std::string& arguments) const;
  void Type(const std::string& text) const;
  void Press(const std::string& key) const;
  std::string Text() const;
  std::string Styled() const;
  // A tmux format variable of the pane, such as alternate_on.
  std::string Flag(const std::string& name) const;
  pid_t ShellPid() const;
  // Waits until the pane shows `text`; false when the time runs out.
  bool WaitFor(const std::string& text,
               std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

 private:
  std::string socket_;
};

// The line of a styled capture that holds `text`, with tmux's own resets
// taken out: what is left besides the text is a colour or mode of ours.
std::string LineWith(const std::string& styled, const std::string& text);

}  // namespace qvtest
