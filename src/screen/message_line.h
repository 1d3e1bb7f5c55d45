#pragma once
// The message line and yes/no answers.

#include <string>
#include <string_view>

#include "platform/text/char_width.h"
#include "screen/window.h"

namespace qv {

struct Run;

// Puts the output position on the message line (the window's row 23 from
// column 3; the plain layout's output position) in the given foreground.
void PlaceOnMessageLine(Run& run, int foreground);

// Removes a question from the message line in the colours set. Window: the
// message row's cells inside the frame, then a new line. Plain layout:
// `plainWidth` cells from column 1 of `plainRow`, where the output position
// is left.
void EraseMessageLine(Run& run, int plainRow, size_t plainWidth);
// The window's part of it: `width` blanks from the start of the message
// line in the colours set, then a new line.
void EraseWindowMessageLine(Run& run, size_t width = kMessageWidth);

// Window: the result of a file of the copy loop, in white on the message
// line cleared through column 78 first; not opened by the program's name.
void ShowWindowResult(Run& run, std::string_view text);

// The characters a question may take on the message line: what its erase
// covers, inside the window's frame or short of the plain line's end.
size_t MessageLineWidth(const Run& run);
// The cells a name may take on the message line beside `fixed` cells of
// other text: what is left, but never fewer than a DOS name's 12, so that a
// terminal too narrow for the question shows it wrapped, not without its
// name.
size_t NameRoom(const Run& run, size_t fixed);
// What the screen's cells hold: how texts are measured and shortened.
CellSet ScreenCells(const Run& run);

// Writes the program's file name, " : " and the text on the message line in
// light red; nothing with /0.
void ShowMessage(Run& run, std::string_view text);
// The same as a plain line whatever the layout, for a message before the
// window is drawn.
void ShowPlainMessage(Run& run, std::string_view text);
// The same for `before` + `path` + `after`, the path shortened so that the
// message fits on the message line.
void ShowPathMessage(Run& run, std::string_view before, std::string_view path,
                     std::string_view after = {});
// Waits for Y, N or Escape (either case): true only for Y.
bool AskYesNo(Run& run);
// Keys in a row from a stream that answer nothing and end a question.
inline constexpr int kIgnoredPipedKeys = 100;

// Waits for one of `accepted` (upper-case letters; Escape too when listed);
// returns it upper-cased. At the end of input, or after kIgnoredPipedKeys
// keys in a row from a stream that answer nothing, returns `onEnd`.
char WaitForChoice(Run& run, std::string_view accepted, char onEnd);

}  // namespace qv
