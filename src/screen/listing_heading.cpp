/*
 * Shows a heading while files are listed and rewrites a growing count beside it. The constructor
 * keeps the cursor position from before and after the heading; ShowCount goes back to the second
 * for each new count, and Remove goes back to the first in the plain layout.
 */
#include "screen/listing_heading.h"

#include <string>

#include "run/run.h"
#include "screen/message_line.h"
#include "screen/number_format.h"
#include "screen/palette.h"

namespace qv {

namespace {

constexpr char kHeading[] = "Reading filenames...";
// sizeof includes the closing null, so 21 - 1 gives the 20 cells that Remove blanks.
constexpr size_t kHeadingLength = sizeof(kHeading) - 1;

}  // namespace

ListingHeading::ListingHeading(Run& run)
    : run_(run),
      window_(run.options.IsWindowLayout()),
      shown_(window_ || !run.options.IsNoOutput()),
      headingRow_(run.console.CursorRow()),
      headingColumn_(run.console.CursorColumn()) {
  Console& console = run_.console;
  if (window_) {
    PlaceOnMessageLine(run_, kYellow);
  } else if (shown_) {
    SetColours(console, kPlainPalette.text);
  }
  if (shown_) console.WriteText(kHeading);
  // Read after the heading is written, so the count starts right behind its last dot.
  countRow_ = console.CursorRow();
  countColumn_ = console.CursorColumn();
}

void ListingHeading::ShowCount(size_t count) {
  if (!shown_) return;
  Console& console = run_.console;
  console.SetCursor(countRow_, countColumn_);
  SetColours(console, window_ ? kWindowPalette.current : kPlainPalette.text);
  console.WriteText(FormatPlainNumber(static_cast<int64_t>(count)));
}

void ListingHeading::Remove() {
  Console& console = run_.console;
  if (window_) {
    SetColours(console, kWindowPalette.text);
    EraseWindowMessageLine(run_, kHeadingLength);
  } else if (shown_) {
    console.SetCursor(headingRow_, headingColumn_);
    SetColours(console, kPlainPalette.text);
    console.WriteText(std::string(kHeadingLength, ' '));
    console.SetCursor(headingRow_, headingColumn_);
  }
}

}  // namespace qv
