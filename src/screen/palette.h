#pragma once
// The colours of the screens: the text mode's colour numbers by name, and
// what each layout shows in which colours.

#include "platform/console/console.h"

namespace qv {

// Text-mode colour numbers.
inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kRed = 4;
inline constexpr int kLightGrey = 7;
inline constexpr int kLightGreen = 10;
inline constexpr int kLightRed = 12;
inline constexpr int kYellow = 14;
inline constexpr int kWhite = 15;

struct Colours {
  int foreground;
  int background;
};

// One layout's colours by what they show.
struct Palette {
  int background;
  Colours text;      // plain: ordinary text; window: the frame
  Colours message;   // messages and questions
  Colours emphasis;  // names and counts that stand out
  Colours current;   // window: the file at work and the listing heading
};

inline constexpr Palette kPlainPalette{
    kBlack, {kLightGrey, kBlack}, {kLightRed, kBlack}, {kWhite, kBlack}, {kYellow, kBlack}};
inline constexpr Palette kWindowPalette{
    kBlue, {kLightGrey, kBlue}, {kLightRed, kBlue}, {kWhite, kBlue}, {kYellow, kBlue}};
// The window's title, its summary bar and its status row.
inline constexpr Colours kWindowBarColours{kBlack, kLightGrey};

inline const Palette& LayoutPalette(bool window) {
  return window ? kWindowPalette : kPlainPalette;
}

inline void SetColours(Console& console, Colours colours) {
  console.SetColor(colours.foreground, colours.background);
}

}  // namespace qv
