/*
 * Hands the sink the current screen before each blocking key wait, so held-back output can appear
 * first.
 */
#include "platform/console/console.h"

namespace qv {

Console::Console(ScreenSink& sink, Keyboard& keyboard, Clock& clock, int columns, CellSet set)
    : sink_(sink), keyboard_(keyboard), clock_(clock), screen_(&sink, columns, set) {}

std::string Console::WaitKey() {
  sink_.BeforeKeyWait(screen_);
  return keyboard_.WaitKey();
}

}  // namespace qv
