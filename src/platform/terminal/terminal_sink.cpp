#include "platform/terminal/terminal_sink.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/text/utf8.h"

namespace qv {
namespace {

constexpr int kRows = TextScreen::kRows;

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
      output_(setup.outputFd, setup.writeBehind),
      color_(setup.color),
      glyphs_(setup.glyphs),
      clock_(clock),
      guard_(std::move(guard)),
      state_(TerminalState::Blank(setup.columns)),
      logged_(setup.columns),
      programName_(setup.programName) {
  Start(setup.replyFd, setup.replyTimeoutMillis);
}

TerminalSink::~TerminalSink() {
  if (finished_) return;
  // Gone without Finish (an exception unwound the run): the lines that
  // scrolled still go into the scrollback (the screen itself may be gone),
  // and the terminal is given back as an interrupted run does.
  if (!scrolls_.empty()) {
    FrameWriter writer(state_, Options());
    DrawScrolls(writer);
    writer.PlaceCursor(CursorState{kRows, 1, false});
    Send(writer.Take());
  }
  Send(window_ ? WindowRestore() : PlainRestore(""));
  output_.Flush();
  if (guard_) guard_->Release();
}

void TerminalSink::Start(int replyFd, int replyTimeoutMillis) {
  size_ = ReadSize(outputFd_);
  if (guard_) {
    // The answer to the query must not wait for Enter or echo. The frames
    // place every line feed after a carriage return or a move to column 1,
    // so they need no output processing: a frame is then one piece for the
    // terminal driver, not one per line.
    guard_->EnterRawMode(outputFd_);
    guard_->SetEmergencyScreen(outputFd_, PlainRestore(""), WindowRestore());
  }
  Position cursor{size_.height, 1};
  if (replyFd >= 0) {
    Send("\x1b[6n");
    output_.Flush();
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
  const Cell* first = screen.Row(1);
  const int columns = screen.Columns();
  if (logged_.Flag(1) && logged_.columns == columns) {
    return !std::equal(first, first + columns, logged_.Row(1));
  }
  return std::any_of(first, first + columns,
                     [](const Cell& c) { return c.character != ' ' || (c.attribute & 0x70) != 0; });
}

// The cells to show: the model, with the rows a short terminal lacks moved
// into view (see TopRowHidden; the window drops its bottom frame row for its
// status row).
CellGrid TerminalSink::Frame(const TextScreen& screen, bool asLogged) const {
  CellGrid cells = screen.Cells();
  const int columns = screen.Columns();
  if (window_ && size_.height < kRows) {
    std::copy(cells.begin() + (kRows - 1) * columns, cells.end(),
              cells.begin() + (kRows - 2) * columns);
  } else if (!asLogged && TopRowHidden() && DrawnOverTopRow(screen)) {
    std::copy(cells.begin(), cells.begin() + columns, cells.begin() + columns);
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

// A frame at most every kFrameNanos, or sooner when many scrolled lines
// wait: what is kept for them stays small however seldom the clock moves.
// A copy of small files changes the screen a dozen times a file: the frames
// are paced by the coarse clock, which is cheaper to ask.
void TerminalSink::Changed(const TextScreen& screen) {
  lastScreen_ = &screen;
  if (clock_.CoarseNanos() - lastFrame_ >= kFrameNanos || scrolls_.size() >= kMostPendingScrolls) {
    Render(screen);
  } else if (output_.Waiting()) {
    const int64_t now = clock_.NowNanos();
    if (now - lastPush_ < kPushNanos) return;
    lastPush_ = now;
    output_.Push();
  }
}

void TerminalSink::BeforeKeyWait(const TextScreen& screen) {
  Render(screen);
  output_.Flush();
}

void TerminalSink::Bell() {
  Send("\a");
  output_.Flush();
}

// True when the terminal's size or contents may have changed under us.
bool TerminalSink::CheckResize() {
  if (!guard_) return false;
  const bool resumed = guard_->TakeResume();
  if (!guard_->TakeResize() && !resumed) return false;
  size_ = ReadSize(outputFd_);
  if (resumed) {
    TakeTerminalBack();
    if (!window_) return true;  // the screen is known to be blank now
  }
  if (window_) {
    Send("\x1b[0m\x1b[2J");  // the alternate screen is ours alone: start clean
    resizedInWindow_ = true;
  }
  state_.Forget();
  return true;
}

// Back after Ctrl-Z: the shell wrote on the screen meanwhile. The window
// returns to the alternate screen; the plain layout pushes all that is on the
// screen into the scrollback and draws its rows again below it.
void TerminalSink::TakeTerminalBack() {
  if (window_) {
    Send(kEnterAlternate);
    return;
  }
  FrameWriter writer(state_, Options());
  for (int line = 0; line < std::max(size_.height, kRows); ++line) writer.ScrollUp();
  Send(writer.Take());
  foreign_.fill(false);
  topRow_ = 0;
}

// One frame, in one write: the lines that scrolled since the last frame, in
// order, then the rows that differ from what the terminal shows.
void TerminalSink::Render(const TextScreen& screen, bool asLogged) {
  lastScreen_ = &screen;
  collecting_ = true;
  if (CheckResize()) {
    // Where the rows stood is no longer known: the lines go out at the
    // bottom of the terminal as it is now.
    for (PendingScroll& scroll : scrolls_) {
      scroll.firstRow = FirstRow();
      scroll.moveDown = false;
    }
  }
  FrameWriter writer(state_, Options());
  DrawScrolls(writer);
  const CellGrid frame = Frame(screen, asLogged);
  if (!window_) MakeRoomForForeignRows(frame, writer);
  writer.SetOptions(Options());
  writer.DrawRows(frame);
  writer.PlaceCursor(CursorOf(screen));
  Send(writer.Take());
  collecting_ = false;
  output_.Write(frameBytes_);
  frameBytes_.clear();
  lastFrame_ = clock_.CoarseNanos();
  if (!window_) KeepEmergencyBelowOutput(screen);
}

int TerminalSink::LeavingRow(const PendingScroll& scroll) {
  return scroll.firstRow >= 1 ? 1 : 2 - scroll.firstRow;
}

// Each scroll in turn: the line leaving the terminal's view is drawn as it
// was written (mostly it is there already), then the terminal scrolls. When
// more lines scrolled than the terminal has rows, a line is drawn on the
// bottom row as it comes in, as a printed line would be, and is there when
// its own scroll comes.
void TerminalSink::DrawScrolls(FrameWriter& writer) {
  const size_t count = scrolls_.size();
  for (size_t index = 0; index < count; ++index) {
    const PendingScroll& scroll = scrolls_[index];
    writer.SetFirstRow(scroll.firstRow);
    if (scroll.draw) writer.DrawRow(LeavingRow(scroll), scroll.line.data());
    if (scroll.moveDown) {
      writer.MoveRowsDown();
      continue;
    }
    writer.ScrollUp();
    // The new bottom row reaches the terminal's top row (or model row 1 on
    // a tall terminal) after as many scrolls as rows lie between.
    const int leavingTerminalRow = std::max(scroll.firstRow, 1);
    const size_t later = index + 1 + static_cast<size_t>(size_.height - leavingTerminalRow);
    if (later >= count) continue;
    const PendingScroll& comes = scrolls_[later];
    if (comes.draw && !comes.moveDown && comes.firstRow == scroll.firstRow) {
      writer.DrawRow(size_.height - scroll.firstRow + 1, comes.line.data());
    }
  }
  scrolls_.clear();
}

// The program draws on a row that still shows the user's earlier text (the
// total bar on the top row, when the run started low on the screen): the
// terminal scrolls that text into its scrollback, where it stays, and the
// whole area is drawn again from the model. Nothing earlier is lost.
void TerminalSink::MakeRoomForForeignRows(const CellGrid& frame, FrameWriter& writer) {
  int written = 0;  // the lowest foreign row the program has drawn on
  const int columns = GridColumns(frame);
  for (int row = 1; row <= kRows && foreign_[static_cast<size_t>(row - 1)]; ++row) {
    const auto first = frame.begin() + (row - 1) * columns;
    const bool visible = FirstRow() + row - 1 >= 1;
    if (visible && std::any_of(first, first + columns, [](const Cell& c) {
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
  writer.SetFirstRow(FirstRow());
  for (int line = 0; line < shown; ++line) writer.ScrollUp();
  foreign_.fill(false);
}

// A frame may show the moment the output position is up on the total bar. A
// signal must still hand the shell the line below everything written, so the
// restore sequence goes to the row after the lowest row in use. Before that
// it puts back the line the total bar covers, as the end would, and after it
// says that the run was interrupted: the log must not read as finished.
void TerminalSink::KeepEmergencyBelowOutput(const TextScreen& screen) {
  if (!guard_) return;
  int lowest = screen.CursorRow();
  for (int row = kRows; row > lowest; --row) {
    const Cell* first = screen.Row(row);
    if (std::any_of(first, first + screen.Columns(),
                    [](const Cell& c) { return c.character != ' '; })) {
      lowest = row;
      break;
    }
  }
  const int terminalRow = std::max(1, FirstRow() + lowest - 1);
  std::string plain = PlainRestore(TopRowAsItWillStay(screen) + MoveTo(terminalRow, 1));
  plain += programName_ + " : Interrupted\r\n";
  if (plain == emergencyPlain_) return;
  emergencyPlain_ = std::move(plain);
  guard_->SetEmergencyScreen(outputFd_, emergencyPlain_, WindowRestore());
}

// The bytes that show the terminal row of the total bar as the line its line
// end left (see ShowTopRowAsLogged), in plain glyphs; on a terminal one row
// short, the second row as it stands. Nothing for a row the program never
// drew on.
std::string TerminalSink::TopRowAsItWillStay(const TextScreen& screen) const {
  const bool hidden = TopRowHidden();
  if (foreign_[hidden ? 1 : 0]) return {};
  const Cell* row = hidden ? screen.Row(2) : (logged_.Flag(1) ? logged_.Row(1) : nullptr);
  std::string bytes = MoveTo(std::max(1, FirstRow()), 1) + "\x1b[0m";
  if (row) {
    int end = hidden ? screen.Columns() : logged_.columns;
    while (end > 0 && row[end - 1].IsPlain() && row[end - 1].character == ' ') --end;
    for (int column = 0; column < end; ++column) {
      const Cell& cell = row[column];
      if (cell.width == 0) continue;  // the wide character before covers it
      // A character beyond code page 437 is only in the cells of a UTF-8
      // terminal: sent as itself.
      bytes += cell.code != 0 ? EncodeUtf8(cell.code) : std::string(glyphs_.Glyph(cell.character));
      if (cell.mark != 0) bytes += EncodeUtf8(cell.mark);
    }
  }
  // A row too long for the restore's room is left as it is: the rest of the
  // restore matters more.
  if (bytes.size() > TerminalGuard::kEmergencyBytes / 2) return {};
  return bytes + "\x1b[K";
}

void TerminalSink::LineLeaving(const TextScreen& screen, int row) {
  if (window_) return;
  const Cell* first = screen.Row(row);
  if (logged_.columns != screen.Columns()) logged_.Resize(screen.Columns());
  std::copy(first, first + screen.Columns(), logged_.Row(row));
  logged_.SetFlag(row, true);
}

// At the end the top row shows the line it held when its line ended, without
// what was drawn over it later. A row no line end left holds only the bar and
// stays as it is.
void TerminalSink::ShowTopRowAsLogged(const TextScreen& screen) {
  if (window_ || foreign_[0] || !logged_.Flag(1) || logged_.columns != screen.Columns()) return;
  CellGrid cells = screen.Cells();
  std::copy(logged_.Row(1), logged_.Row(1) + logged_.columns, cells.begin());
  Send(RenderFrame(state_, cells, CursorOf(screen), Options()));
}

// The terminal scrolls with the model at the next frame: a line feed on its
// bottom row pushes the top line into the scrollback, where it stays. Kept
// here is the line that goes: the top row as its line end left it (a row no
// line end left holds only the bar and goes empty), or on a terminal one row
// short of the model, the second row as it stands, which is the top one there.
void TerminalSink::Scrolled(const TextScreen& screen) {
  lastScreen_ = &screen;
  if (window_) return;  // no scrollback there; the next frame redraws what moved
  PendingScroll& scroll = scrolls_.emplace_back();
  scroll.firstRow = FirstRow();
  const int columns = screen.Columns();
  if (logged_.columns != columns) logged_.Resize(columns);
  scroll.line.assign(static_cast<size_t>(columns), Cell{});
  if (scroll.firstRow >= 1) {
    scroll.draw = !foreign_[0];
    if (logged_.Flag(1)) std::copy(logged_.Row(1), logged_.Row(1) + columns, scroll.line.begin());
  } else {
    // The model has moved already: its new top row is the one that leaves.
    scroll.draw = !foreign_[1];
    std::copy(screen.Row(1), screen.Row(1) + columns, scroll.line.begin());
  }
  // The rows start higher than the bottom of a tall terminal: they move one
  // terminal row down instead, and the line stays in view above them.
  scroll.moveDown = topRow_ > 0 && topRow_ < size_.height - kRows + 1;
  topRow_ = scroll.moveDown ? topRow_ + 1 : 0;
  logged_.ScrollUp(false);
  ShiftUp(foreign_, false);
}

void TerminalSink::EnterWindow(const TextScreen& screen) {
  Render(screen);
  plainState_ = state_;
  plainForeign_ = foreign_;
  plainLogged_ = logged_;
  resizedInWindow_ = false;
  Send(kEnterAlternate);
  window_ = true;
  if (guard_) guard_->SetWindow(true);
  const int cursorVisible = state_.cursorVisible;
  state_ = TerminalState::Blank(TextScreen::kColumns);  // the window's width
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
    ShowTopRowAsLogged(screen);
    ParkCursorForShell(screen);
  }
  Send(kResetModes);
  output_.Flush();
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
  if (!lastScreen_ || finished_) return;
  Render(*lastScreen_);
  output_.Flush();
}

void TerminalSink::Send(std::string_view bytes) {
  if (collecting_) {
    frameBytes_ += bytes;
    return;
  }
  output_.Write(bytes);
}

}  // namespace qv
