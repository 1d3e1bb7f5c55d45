#pragma once
// Closing the inotify descriptors at the end of a run.

namespace qv {

// Closes `first` and `second` (inotify ones; -1 for none) without waiting for the kernel to
// retire its watches: that waits for a grace period of the kernel's (up to
// some 20 ms on a busy machine, against a whole run of 30 ms for a small
// move), and nothing of the program depends on it any more. A child that
// holds nothing else (no other descriptor, no working directory, every
// signal blocked, no output) makes the last close and ends. Where no child
// can be made, the descriptors are closed here as usual.
void CloseWithoutWaitingForWatches(int first, int second);

}  // namespace qv
