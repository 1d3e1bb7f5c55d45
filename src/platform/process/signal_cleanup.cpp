#include "platform/process/signal_cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace qv {
namespace {

constexpr int kSlots = 8;
constexpr size_t kNameBytes = 256;

// Mutable global state, as a signal handler can reach nothing else. A slot
// is filled with the signals blocked and only then marked in use, so the
// handler never sees half a name.
struct Slot {
  volatile sig_atomic_t used = 0;
  int directoryFd = -1;
  char name[kNameBytes] = {};
};

Slot g_slots[kSlots];

// Runs `change` with every signal blocked that can run the handler.
template <typename Change>
void WithSignalsBlocked(Change change) {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  change();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

TemporaryNameGuard::TemporaryNameGuard(int directoryFd, const std::string& name) {
  if (name.size() >= kNameBytes) return;
  WithSignalsBlocked([&] {
    for (int i = 0; i < kSlots; ++i) {
      if (g_slots[i].used) continue;
      g_slots[i].directoryFd = directoryFd;
      std::memcpy(g_slots[i].name, name.c_str(), name.size() + 1);
      g_slots[i].used = 1;
      slot_ = i;
      return;
    }
  });
}

TemporaryNameGuard::~TemporaryNameGuard() {
  if (slot_ < 0) return;
  WithSignalsBlocked([this] { g_slots[slot_].used = 0; });
}

void RemoveTemporariesNow() {
  for (Slot& slot : g_slots) {
    if (!slot.used) continue;
    unlinkat(slot.directoryFd, slot.name, 0);
    slot.used = 0;
  }
}

}  // namespace qv
