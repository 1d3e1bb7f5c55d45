#include "platform/terminal/terminal_sink.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/terminal/write_all.h"

namespace qv {
namespace {

constexpr int kRows = TextScreen::kRows;
constexpr int kColumns = TextScreen::kColumns;

// Colours off, autowrap on, cursor shown: the state a shell expects.
constexpr std::string_view kResetModes = "\x1b[0m\x1b[?7h\x1b[?25h";
// An abnormal end may cut a sequence in half; CAN makes the terminal drop it
// so the restore that follows is read as meant.
constexpr std::string_view kCancel = "\x18";
constexpr std::string_view kEnterAlternate = "\x1b[0m\x1b[?1049h\x1b[H\x1b[2J";
constexpr std::string_view kLeaveAlternate = "\x1b[0m\x1b[?1049l";

struct Position {
  int row;
  int column;
};

std::string MoveTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// What gives the terminal back at an abnormal end. Plain layout: the modes
// reset and a fresh line, after `moveTo` (where the output ends, or nothing).
std::string PlainRestore(std::string_view moveTo) {
  return std::string(kCancel) + std::string(moveTo) + std::string(kResetModes) + "\r\n";
}

// Window: the normal screen back, the modes reset.
std::string WindowRestore() {
  return std::string(kCancel) + std::string(kLeaveAlternate) + std::string(kResetModes);
}

TerminalSize ReadSize(int fd) {
  winsize size{};
  TerminalSize result;
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    result.width = size.ws_col;
    result.height = size.ws_row;
  }
  return result;
}

// "ESC [ row ; column R" at the end of `reply`, if it is there.
std::optional<Position> ParsePositionReport(std::string_view reply) {
  const size_t start = reply.rfind("\x1b[");
  if (start == std::string_view::npos || reply.back() != 'R') return std::nullopt;
  int numbers[2] = {0, 0};
  int index = 0;
  for (char c : reply.substr(start + 2, reply.size() - start - 3)) {
    if (c == ';' && index == 0) {
      index = 1;
    } else if (c >= '0' && c <= '9' && numbers[index] < 10000) {
      numbers[index] = numbers[index] * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  if (index != 1 || numbers[0] < 1 || numbers[1] < 1) return std::nullopt;
  return Position{numbers[0], numbers[1]};
}

// Reads the terminal's answer to the cursor position query. Bytes typed
// before the answer are lost; that can only happen in the first moments of
// the run.
std::optional<Position> ReadPositionReport(int replyFd, int timeoutMillis, Clock& clock) {
  const int64_t deadline = clock.NowNanos() + int64_t{timeoutMillis} * 1'000'000;
  std::string reply;
  while (reply.size() < 64) {
    const int64_t left = (deadline - clock.NowNanos()) / 1'000'000;
    if (left <= 0) return std::nullopt;
    pollfd watch{replyFd, POLLIN, 0};
    const int ready = poll(&watch, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (watch.revents & POLLIN) == 0) return std::nullopt;
    char byte;
    if (read(replyFd, &byte, 1) != 1) return std::nullopt;
    reply += byte;
    if (byte == 'R') {
      if (auto position = ParsePositionReport(reply)) return position;
    }
  }
  return std::nullopt;
}

template <typename Flags>
void ShiftUp(Flags& flags, typename Flags::value_type fill) {
  std::move(flags.begin() + 1, flags.end(), flags.begin());
  flags.back() = fill;
}

}  // namespace

int StartRowFor(int cursorRow, int height) {
  return std::clamp(cursorRow - (height - kRows), 1, kRows);
}

TerminalSink::TerminalSink(const Setup& setup, Clock& clock, std::shared_ptr<TerminalGuard> guard)
    : outputFd_(setup.outputFd),
      color_(setup.color),
      glyphs_(setup.glyphs),
      clock_(clock),
      guard_(std::move(guard)) {
  Start(setup.replyFd, setup.replyTimeoutMillis);
}

TerminalSink::~TerminalSink() {
  if (finished_) return;
  // Gone without Finish (an exception unwound the run): give the terminal
  // back as an interrupted run does.
  Send(window_ ? WindowRestore() : PlainRestore(""));
  if (guard_) guard_->Release();
}

void TerminalSink::Start(int replyFd, int replyTimeoutMillis) {
  size_ = ReadSize(outputFd_);
  if (guard_) {
    guard_->EnterRawMode();  // the answer to the query must not wait for Enter or echo
    guard_->SetEmergencyScreen(outputFd_, PlainRestore(""), WindowRestore());
  }
  Position cursor{size_.height, 1};
  if (replyFd >= 0) {
    Send("\x1b[6n");
    if (auto reported = ReadPositionReport(replyFd, replyTimeoutMillis, clock_)) {
      cursor = *reported;
    }
  }
  if (cursor.column > 1) {  // the shell left a line unfinished: start below it
    Send("\r\n");
    cursor = Position{std::min(cursor.row + 1, size_.height), 1};
  }
  cursor.row = std::min(cursor.row, size_.height);
  startRow_ = StartRowFor(cursor.row, size_.height);
  // On a terminal taller than the screen the rows start at the shell's
  // cursor, as the lines of any program do, and move down as lines are
  // added; where too few rows are left below it, the shell's top lines go
  // into the scrollback first.
  int startScroll = 0;
  if (size_.height > kRows) {
    startScroll = cursor.row + kRows - 1 - size_.height;
    if (startScroll > 0) {
      Send(MoveTo(size_.height, 1) + std::string(static_cast<size_t>(startScroll), '\n'));
      cursor.row -= startScroll;
    }
    topRow_ = cursor.row;
    startRow_ = 1;
  }
  for (int row = 1; row <= kRows; ++row) foreign_[row - 1] = row < startRow_;
  // After line feeds the terminal's cursor is on its bottom row.
  state_.row = cursor.row + std::max(0, startScroll);
  state_.column = 1;
}

int TerminalSink::FirstRow() const {
  if (window_) return 1;
  const int bottom = size_.height - kRows + 1;
  return topRow_ > 0 ? std::min(topRow_, bottom) : bottom;
}

// On a terminal one row short of the screen the plain layout's top row lies
// above the terminal. While something is drawn over its line (the total
// bar), that row is shown on the terminal's top row in place of the second;
// before the second row's line goes into the scrollback, and at the end,
// the rows are shown as they stand.
bool TerminalSink::TopRowHidden() const {
  return !window_ && FirstRow() == 0;
}

bool TerminalSink::DrawnOverTopRow(const TextScreen& screen) const {
  const auto first = screen.Cells().begin();
  if (hasLog_[0]) return !std::equal(first, first + kColumns, logged_.begin());
  return std::any_of(first, first + kColumns,
                     [](const Cell& c) { return c.character != ' ' || (c.attribute & 0x70) != 0; });
}

// The cells to show: the model, with the rows a short terminal lacks moved
// into view (see TopRowHidden; the window drops its bottom frame row for its
// status row).
CellGrid TerminalSink::Frame(const TextScreen& screen, bool asLogged) const {
  CellGrid cells = screen.Cells();
  if (window_ && size_.height < kRows) {
    std::copy(cells.begin() + (kRows - 1) * kColumns, cells.end(),
              cells.begin() + (kRows - 2) * kColumns);
  } else if (!asLogged && TopRowHidden() && DrawnOverTopRow(screen)) {
    std::copy(cells.begin(), cells.begin() + kColumns, cells.begin() + kColumns);
  }
  return cells;
}

CursorState TerminalSink::CursorOf(const TextScreen& screen) const {
  CursorState cursor{screen.CursorRow(), screen.CursorColumn(), screen.CursorVisible()};
  if (window_ && size_.height < kRows && cursor.row == kRows) cursor.row = kRows - 1;
  return cursor;
}

RenderOptions TerminalSink::Options() const {
  RenderOptions options;
  options.color = color_;
  options.width = size_.width;
  options.height = size_.height;
  options.firstRow = FirstRow();
  options.glyphs = &glyphs_;
  if (!window_) {
    for (int row = 0; row < kRows; ++row) options.mayDraw[row] = !foreign_[row];
  }
  return options;
}

void TerminalSink::Changed(const TextScreen& screen) {
  lastScreen_ = &screen;
  if (clock_.NowNanos() - lastFrame_ >= kFrameNanos) {
    Render(screen);
    FlushHeld();
  }
}

void TerminalSink::CheckResize() {
  if (!guard_) return;
  const bool resumed = guard_->TakeResume();
  if (!guard_->TakeResize() && !resumed) return;
  size_ = ReadSize(outputFd_);
  if (resumed) {
    TakeTerminalBack();
    if (!window_) return;  // the screen is known to be blank now
  }
  if (window_) {
    Send("\x1b[0m\x1b[2J");  // the alternate screen is ours alone: start clean
    resizedInWindow_ = true;
  }
  state_.Forget();
}

// Back after Ctrl-Z: the shell wrote on the screen meanwhile. The window
// returns to the alternate screen; the plain layout pushes all that is on the
// screen into the scrollback and draws its rows again below it.
void TerminalSink::TakeTerminalBack() {
  if (window_) {
    Send(kEnterAlternate);
    return;
  }
  for (int line = 0; line < std::max(size_.height, kRows); ++line) ScrollTerminalUp();
  foreign_.fill(false);
  topRow_ = 0;
}

void TerminalSink::Render(const TextScreen& screen, bool asLogged) {
  lastScreen_ = &screen;
  CheckResize();
  const CellGrid frame = Frame(screen, asLogged);
  if (!window_) MakeRoomForForeignRows(frame);
  Send(RenderFrame(state_, frame, CursorOf(screen), Options()));
  // A frame held back for the next one is not shown yet.
  if (!holding_) lastFrame_ = clock_.NowNanos();
  if (!window_) KeepEmergencyBelowOutput(screen);
}

// The program draws on a row that still shows the user's earlier text (the
// total bar on the top row, when the run started low on the screen): the
// terminal scrolls that text into its scrollback, where it stays, and the
// whole area is drawn again from the model. Nothing earlier is lost.
void TerminalSink::MakeRoomForForeignRows(const CellGrid& frame) {
  int written = 0;  // the lowest foreign row the program has drawn on
  for (int row = 1; row <= kRows && foreign_[static_cast<size_t>(row - 1)]; ++row) {
    const auto first = frame.begin() + (row - 1) * kColumns;
    const bool visible = FirstRow() + row - 1 >= 1;
    if (visible && std::any_of(first, first + kColumns, [](const Cell& c) {
          return c.character != ' ' || (c.attribute & 0x70) != 0;
        })) {
      written = row;
    }
  }
  if (written == 0) return;
  int foreignRows = 0;
  while (foreignRows < kRows && foreign_[static_cast<size_t>(foreignRows)]) ++foreignRows;
  // Rows above the terminal's top are in the scrollback already.
  const int shown = std::min(foreignRows, std::max(0, FirstRow() + foreignRows - 1));
  for (int line = 0; line < shown; ++line) ScrollTerminalUp();
  foreign_.fill(false);
}

// The rows start higher than the bottom: the model's rows move one terminal
// row down, so each shows what the terminal already has there, and the new
// bottom row is the blank one below.
void TerminalSink::MoveRowsDown() {
  ++topRow_;
  std::move(state_.cells.begin() + kColumns, state_.cells.end(), state_.cells.begin());
  std::fill(state_.cells.end() - kColumns, state_.cells.end(), Cell{});
  ShiftUp(state_.known, true);
}

// One line feed on the terminal's bottom row: its top line goes into the
// scrollback, and what was sent moves up with it.
void TerminalSink::ScrollTerminalUp() {
  Send(MoveTo(size_.height, 1) + "\n");
  std::move(state_.cells.begin() + kColumns, state_.cells.end(), state_.cells.begin());
  std::fill(state_.cells.end() - kColumns, state_.cells.end(), Cell{});
  ShiftUp(state_.known, true);
  state_.row = size_.height;
  state_.column = 1;
}

// A frame may show the moment the output position is up on the total bar. A
// signal must still hand the shell the line below everything written, so the
// restore sequence goes to the row after the lowest row in use.
void TerminalSink::KeepEmergencyBelowOutput(const TextScreen& screen) {
  int lowest = screen.CursorRow();
  for (int row = kRows; row > lowest; --row) {
    const auto first = screen.Cells().begin() + (row - 1) * kColumns;
    if (std::any_of(first, first + kColumns, [](const Cell& c) { return c.character != ' '; })) {
      lowest = row;
      break;
    }
  }
  if (lowest == emergencyRow_ || !guard_) return;
  emergencyRow_ = lowest;
  const int terminalRow = std::max(1, FirstRow() + lowest - 1);
  guard_->SetEmergencyScreen(outputFd_, PlainRestore(MoveTo(terminalRow, 1)), WindowRestore());
}

void TerminalSink::LineLeaving(const TextScreen& screen, int row) {
  if (window_) return;
  const auto first = screen.Cells().begin() + (row - 1) * kColumns;
  std::copy(first, first + kColumns, logged_.begin() + (row - 1) * kColumns);
  hasLog_[static_cast<size_t>(row - 1)] = true;
}

// A line that scrolls must be on the terminal first, to go into its
// scrollback as written; the bytes wait with the rest of the frame, so many
// lines in one frame go out in one write.
void TerminalSink::BeforeScroll(const TextScreen& screen) {
  holding_ = true;
  Render(screen, true);
  ShowTopRowAsLogged(screen, true);
}

// Draws the top row as it was when its line ended, without what was drawn
// over it later. A row no line end left holds only the bar: it leaves the
// screen empty, but stays as it is at the end of the run.
void TerminalSink::ShowTopRowAsLogged(const TextScreen& screen, bool leaving) {
  if (window_ || foreign_[0] || (!hasLog_[0] && !leaving)) return;
  CellGrid cells = screen.Cells();
  if (hasLog_[0]) {
    std::copy(logged_.begin(), logged_.begin() + kColumns, cells.begin());
  } else {
    std::fill(cells.begin(), cells.begin() + kColumns, Cell{});
  }
  Send(RenderFrame(state_, cells, CursorOf(screen), Options()));
}

// The terminal scrolls with the model: a line feed on its bottom row pushes
// the top line into the scrollback, where it stays.
void TerminalSink::Scrolled(const TextScreen& screen) {
  lastScreen_ = &screen;
  if (window_) return;  // no scrollback there; the next frame redraws what moved
  if (topRow_ > 0 && topRow_ < size_.height - kRows + 1) {
    MoveRowsDown();
  } else {
    topRow_ = 0;
    ScrollTerminalUp();
  }
  holding_ = false;
  std::move(logged_.begin() + kColumns, logged_.end(), logged_.begin());
  ShiftUp(foreign_, false);
  ShiftUp(hasLog_, false);
}

void TerminalSink::EnterWindow(const TextScreen& screen) {
  Render(screen);
  plainState_ = state_;
  plainForeign_ = foreign_;
  plainLogged_ = logged_;
  plainHasLog_ = hasLog_;
  resizedInWindow_ = false;
  Send(kEnterAlternate);
  window_ = true;
  if (guard_) guard_->SetWindow(true);
  const int cursorVisible = state_.cursorVisible;
  state_ = TerminalState::Blank();
  state_.row = 1;
  state_.column = 1;
  state_.cursorVisible = cursorVisible;
}

void TerminalSink::LeaveWindow(const TextScreen& screen) {
  if (!window_) return;
  Send(kLeaveAlternate);  // the normal screen and its cursor come back
  window_ = false;
  if (guard_) guard_->SetWindow(false);
  const int cursorVisible = state_.cursorVisible;
  state_ = plainState_;
  state_.cursorVisible = cursorVisible;
  foreign_ = plainForeign_;
  logged_ = plainLogged_;
  hasLog_ = plainHasLog_;
  if (resizedInWindow_) state_.Forget();
  Render(screen);
}

void TerminalSink::Finish(const TextScreen& screen) {
  if (finished_) return;
  if (window_) {
    Send(kLeaveAlternate);
    window_ = false;
  } else {
    Render(screen, true);
    ShowTopRowAsLogged(screen, false);
    ParkCursorForShell(screen);
  }
  Send(kResetModes);
  finished_ = true;
  if (guard_) guard_->Release();
}

// The shell's prompt comes on the row after the last one written to.
void TerminalSink::ParkCursorForShell(const TextScreen& screen) {
  const int row = FirstRow() + screen.CursorRow() - 1;
  if (row < 1) {
    Send(MoveTo(size_.height, 1) + "\r\n");
  } else {
    Send(MoveTo(row, 1) + (screen.CursorColumn() > 1 ? "\r\n" : ""));
  }
}

void TerminalSink::Wake() {
  if (lastScreen_ && !finished_) Render(*lastScreen_);
}

void TerminalSink::Send(std::string_view bytes) {
  if (holding_ && held_.size() + bytes.size() <= kMostHeldBytes) {
    held_ += bytes;
    return;
  }
  FlushHeld();
  Write(bytes);
}

void TerminalSink::FlushHeld() {
  if (held_.empty()) return;
  Write(held_);
  held_.clear();
}

void TerminalSink::Write(std::string_view bytes) {
  // A terminal that is gone stays gone; the run goes on without it.
  if (!broken_ && !WriteAll(outputFd_, bytes, -1)) broken_ = true;
}

}  // namespace qv
