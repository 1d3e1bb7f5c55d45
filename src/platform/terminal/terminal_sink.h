#pragma once
// Shows the screen model on a real terminal.
//
// Plain layout: the 25 model rows are the bottom 25 rows of the terminal, and
// the program writes into the terminal's normal screen like any program that
// prints lines: output starts where the shell left the cursor, and lines that
// scroll off the model scroll into the terminal's scrollback. Rows of that area
// above the starting row still hold the user's earlier text; they are never
// drawn over: when the program writes there (the total bar on the top row),
// the terminal first scrolls that text into its scrollback.
//
// Window layout: the alternate screen, so that leaving it brings back the
// normal screen as it was. Call LeaveWindow after the saved cells are back in
// the model; drawing goes on from there in the plain layout.
//
// The top row of the plain layout carries the total bar over whatever line
// stands there; before that line scrolls into the scrollback, and at the end,
// it is shown again as it was written, so the log stays readable.
//
// Redraws are limited to about 30 a second; a wait for a key, the change of
// layout and the end always show the current state. Lines that scroll off the
// model between two frames are kept, each as it was written, and the next
// frame sends them in order with one line feed each, so they reach the
// scrollback as any program's printed lines do, at the cost of one row each.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/clock.h"
#include "platform/console/screen_sink.h"
#include "platform/terminal/terminal_guard.h"
#include "platform/terminal/terminal_output.h"
#include "platform/terminal/terminal_renderer.h"

namespace qv {

struct TerminalSize {
  int width = TextScreen::kColumns;
  int height = TextScreen::kRows;
};

// The model row at which output starts when the shell left its cursor on
// terminal row `cursorRow` of a terminal `height` rows high: the model rows
// are the bottom rows of the terminal, and output never starts above row 1.
int StartRowFor(int cursorRow, int height);

class TerminalSink : public ScreenSink {
 public:
  static constexpr int64_t kFrameNanos = 1'000'000'000 / 30;
  // How often the bytes that wait for the terminal are offered again.
  static constexpr int64_t kPushNanos = 1'000'000;

  struct Setup {
    int outputFd = 1;
    // Where the terminal's answer to the cursor query arrives; -1 skips the
    // query and starts at the bottom row.
    int replyFd = -1;
    bool color = true;
    int replyTimeoutMillis = 250;
    GlyphTable glyphs = GlyphTable::Utf8();
    // What the terminal cannot take at once waits and goes out as the run
    // goes on (TerminalOutput), instead of holding it up.
    bool writeBehind = false;
    // The width of the screen model's plain layout.
    int columns = TextScreen::kColumns;
    // Opens the line that says a signal ended the run ("qv : Interrupted").
    std::string programName = "qv";
  };

  TerminalSink(const Setup& setup, Clock& clock, std::shared_ptr<TerminalGuard> guard);
  ~TerminalSink() override;
  TerminalSink(const TerminalSink&) = delete;
  TerminalSink& operator=(const TerminalSink&) = delete;

  // The model row where the program should start writing.
  int StartRow() const { return startRow_; }

  void Changed(const TextScreen& screen) override;
  void LineLeaving(const TextScreen& screen, int row) override;
  void Scrolled(const TextScreen& screen) override;
  void BeforeKeyWait(const TextScreen& screen) override;
  void EnterWindow(const TextScreen& screen) override;
  void LeaveWindow(const TextScreen& screen) override;
  void Bell() override;
  void Finish(const TextScreen& screen) override;

  // A wait for a key was woken by a signal: redraw if the terminal was resized.
  void Wake();

 private:
  void Start(int replyFd, int replyTimeoutMillis);
  // A scroll of the model not yet shown: the line it takes off the terminal's
  // view, and where the rows stood.
  struct PendingScroll {
    std::vector<Cell> line;  // as wide as the screen
    int firstRow;            // terminal row of model row 1 before the scroll
    bool moveDown;           // the rows moved down a tall terminal; nothing scrolled
    bool draw;               // false: the row shows the user's earlier text, left as it is
  };
  static constexpr size_t kMostPendingScrolls = 512;

  bool CheckResize();
  // `asLogged`: rows as they stand, none moved into view (TopRowHidden).
  void Render(const TextScreen& screen, bool asLogged = false);
  void DrawScrolls(FrameWriter& writer);
  // The model row whose line a scroll takes off the terminal's view.
  static int LeavingRow(const PendingScroll& scroll);
  bool TopRowHidden() const;
  bool DrawnOverTopRow(const TextScreen& screen) const;
  CellGrid Frame(const TextScreen& screen, bool asLogged) const;
  CursorState CursorOf(const TextScreen& screen) const;
  RenderOptions Options() const;
  int FirstRow() const;
  void ParkCursorForShell(const TextScreen& screen);
  void ShowTopRowAsLogged(const TextScreen& screen);
  void KeepEmergencyBelowOutput(const TextScreen& screen);
  std::string TopRowAsItWillStay(const TextScreen& screen) const;
  void MakeRoomForForeignRows(const CellGrid& frame, FrameWriter& writer);
  void TakeTerminalBack();
  // Output goes out at once, except while a frame is built: then it goes out
  // with the frame, in one write.
  void Send(std::string_view bytes);

  int outputFd_;
  TerminalOutput output_;
  bool color_;
  GlyphTable glyphs_;
  Clock& clock_;
  std::shared_ptr<TerminalGuard> guard_;
  TerminalSize size_;
  int startRow_ = 1;
  // Terminal row of the plain layout's top row while it starts above the
  // bottom 25 rows of a tall terminal; 0 once the rows reach the bottom.
  int topRow_ = 0;
  bool window_ = false;
  bool finished_ = false;
  int64_t lastFrame_ = 0;
  int64_t lastPush_ = 0;
  bool collecting_ = false;  // inside Render: Send adds to frameBytes_
  std::string frameBytes_;
  std::vector<PendingScroll> scrolls_;
  TerminalState state_ = TerminalState::Blank();
  RowFlags foreign_{};  // model rows that show the user's earlier text
  // Each row as it stood when a line end left it. The total bar is drawn over
  // whatever line is on the top row; that line goes into the scrollback, and
  // stays on the screen at the end, as it was written.
  RowRing logged_;  // flagged: a line end left the row
  // The normal screen while the window is on the alternate one.
  TerminalState plainState_;
  RowFlags plainForeign_{};
  RowRing plainLogged_;
  bool resizedInWindow_ = false;
  std::string programName_;
  std::string emergencyPlain_;  // what a signal writes in the plain layout
  // The screen of the last callback, for a redraw while the program waits.
  const TextScreen* lastScreen_ = nullptr;
};

}  // namespace qv
