#pragma once
// Stand-ins for the keyboard, the clock, the screen's viewer and the process,
// so a whole run can happen inside a test.

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/clock.h"
#include "platform/console/keyboard.h"
#include "platform/console/screen_sink.h"
#include "platform/console/text_screen.h"
#include "platform/fs/file_services.h"
#include "platform/process/process_services.h"

namespace qvtest {

// Keys handed out in order. A key is normally seen only by a wait for a key;
// one marked `polled` is also seen by the checks that do not wait (Escape
// during a copy), after `afterPolls` empty polls. A step may act on the file
// system before its key is handed over (to swap a diskette).
class ScriptedKeyboard : public qv::Keyboard {
 public:
  struct Step {
    std::string key;
    std::function<void()> before;
    bool polled = false;
    int afterPolls = 0;
  };

  ScriptedKeyboard& Type(const std::string& keys);  // one step per character
  ScriptedKeyboard& Key(const std::string& key, std::function<void()> before = {});
  ScriptedKeyboard& Escape() { return Key("\x1b"); }
  // `before` runs when the key is handed over (an empty key is no key).
  ScriptedKeyboard& PressDuringCopy(const std::string& key, int afterPolls = 0,
                                    std::function<void()> before = {});

  std::string ReadKey() override;
  std::string WaitKey() override;
  bool InputEnded() const override { return ended_; }
  bool FromStream() const override { return fromStream; }

  int Waits() const { return waits_; }
  // The keys stand for piped input rather than a terminal.
  bool fromStream = false;
  size_t Left() const { return steps_.size(); }

 private:
  std::string Take();
  std::deque<Step> steps_;
  bool ended_ = false;
  int waits_ = 0;
};

class VirtualClock : public qv::Clock {
 public:
  int64_t NowNanos() override { return now_; }
  void Delay(double seconds) override {
    now_ += static_cast<int64_t>(seconds * 1e9);
    delays_.push_back(seconds);
  }
  const std::vector<double>& Delays() const { return delays_; }

 private:
  int64_t now_ = 0;
  std::vector<double> delays_;
};

// Remembers what a viewer would be told.
class RecordingSink : public qv::ScreenSink {
 public:
  void Bell() override { ++bells; }
  void EnterWindow(const qv::TextScreen&) override { ++windowsEntered; }
  void LeaveWindow(const qv::TextScreen&) override { ++windowsLeft; }
  void BeforeKeyWait(const qv::TextScreen& screen) override {
    screensAtWaits.push_back(screen.SaveCells());
    imagesAtWaits.push_back(screen.Save());
  }
  void FileLine(const qv::TextScreen&, int, std::string_view paths, int) override {
    fileLinePaths.emplace_back(paths);
  }
  int bells = 0;
  int windowsEntered = 0;
  int windowsLeft = 0;
  std::vector<std::vector<uint8_t>> screensAtWaits;
  std::vector<qv::TextScreen::Image> imagesAtWaits;  // the same, Unicode cells and width kept
  std::vector<std::string> fileLinePaths;            // what a log names each file's line by
};

class FakeProcess : public qv::ProcessServices {
 public:
  std::string GetEnv(const std::string& name) override;
  bool HasEnv(const std::string& name) override { return env.count(name) != 0; }
  std::vector<std::string> Arguments() override { return args; }
  std::string ProgramPath() override { return programPath; }
  bool WindowsRunning() override { return windows; }
  std::string UserName() override { return userName; }
  void HoldEndingSignals(bool hold) override {
    heldSignals += hold ? 1 : -1;
    holds += hold ? 1 : 0;
  }

  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  // Runs before each GetEnv, to make a run fail at a known point.
  std::function<void(const std::string& name)> beforeGetEnv;
  std::string programPath = "/usr/local/bin/qv";
  bool windows = false;
  std::string userName = "Test User";
  // Holds of the ending signals not yet released, and holds all told.
  int heldSignals = 0;
  int holds = 0;
};

}  // namespace qvtest
