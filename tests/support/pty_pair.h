#pragma once
// A pseudo-terminal for the terminal tests: the program's side is the slave
// (its modes, its size), the test's side the master (what was sent, what is
// typed).

#include <string>

namespace qvtest {

class PtyPair {
 public:
  PtyPair();  // a failure to open one fails the test that asked
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  int master() const { return master_; }
  int slave() const { return slave_; }

  // Bytes as if typed at the terminal.
  void Type(const std::string& bytes) const;
  // Everything the program's side sent so far, waiting 20 ms for more
  // after each piece.
  std::string Sent() const;
  void Resize(int width, int height) const;
  // The terminal goes away: the slave reads the end of input.
  void HangUp();

 private:
  int master_ = -1;
  int slave_ = -1;
};

}  // namespace qvtest
