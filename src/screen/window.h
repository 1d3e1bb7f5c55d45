#pragma once
// The full-screen window layout and the screen saved under it.

#include <cstddef>
#include <string>

namespace qv {

struct Run;

inline constexpr int kListFirstRow = 7;
inline constexpr int kListLastRow = 21;
inline constexpr int kMessageRow = 23;
inline constexpr int kMessageColumn = 3;
// Columns 3 to 77 of the message row: inside the frame. What a question may
// take, and what its erase covers.
inline constexpr size_t kMessageWidth = 75;
// A file's result clears columns 3 to 78 of the message row before it is
// written.
inline constexpr size_t kResultClearWidth = 76;
// The last column of a list row's text: column 76 is the frame.
inline constexpr int kListLastColumn = 75;
inline constexpr int kOwnerWidth = 69;  // columns 11 to 79

// 80-cell texts of the frame rows.
std::string WindowListRow();       // "│" + 74 blanks + "│" + 3 blanks + "│"
std::string WindowSeparatorRow();  // row 22: "├" + 74 "─" + "┴" + 3 "─" + "┤"

void DrawWindow(Run& run);
void SaveScreen(Run& run);
void RestoreScreen(Run& run);

}  // namespace qv
