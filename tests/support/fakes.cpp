/*
 * Plays a queue of scripted keys to code that waits for a key or polls for one, and answers
 * environment lookups from a map.
 */
#include "support/fakes.h"

namespace qvtest {

ScriptedKeyboard& ScriptedKeyboard::Type(const std::string& keys) {
  for (char c : keys) steps_.push_back(Step{std::string(1, c), {}, false, 0});
  return *this;
}

ScriptedKeyboard& ScriptedKeyboard::Key(const std::string& key, std::function<void()> before) {
  steps_.push_back(Step{key, std::move(before), false, 0});
  return *this;
}

ScriptedKeyboard& ScriptedKeyboard::PressDuringCopy(const std::string& key, int afterPolls,
                                                    std::function<void()> before) {
  steps_.push_back(Step{key, std::move(before), true, afterPolls});
  return *this;
}

std::string ScriptedKeyboard::Take() {
  // The step leaves the queue before its action runs, so an action that reads Left() or adds steps
  // does not find itself there.
  Step step = std::move(steps_.front());
  steps_.pop_front();
  if (step.before) step.before();
  return step.key;
}

std::string ScriptedKeyboard::ReadKey() {
  // A step that is not polled hides polled ones behind it until a wait takes it.
  if (steps_.empty() || !steps_.front().polled) return "";
  // With afterPolls 4, four polls get nothing and the fifth takes the key; a wait takes it at
  // once.
  if (steps_.front().afterPolls > 0) {
    --steps_.front().afterPolls;
    return "";
  }
  return Take();
}

std::string ScriptedKeyboard::WaitKey() {
  ++waits_;
  // An exhausted script answers every further wait with Escape rather than blocking the test.
  if (steps_.empty()) {
    ended_ = true;
    return "\x1b";
  }
  return Take();
}

std::string FakeProcess::GetEnv(const std::string& name) {
  if (beforeGetEnv) beforeGetEnv(name);
  auto found = env.find(name);
  return found == env.end() ? std::string() : found->second;
}

}  // namespace qvtest
