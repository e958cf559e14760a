// Holding back the signals that end the process (SIGINT, SIGTERM, SIGHUP)
// while a file is half written, so that the program can put it back first.
#pragma once

namespace platform {

// While one lives, those signals are recorded instead of ending the
// process. When it ends, the previous handling comes back, and a signal
// that was recorded and not taken is delivered then: the process ends as
// it would have, only later. A hold inside another one leaves everything
// to the outer one.
class TInterruptionHold {
 public:
  TInterruptionHold();
  ~TInterruptionHold();
  TInterruptionHold(const TInterruptionHold&) = delete;
  TInterruptionHold& operator=(const TInterruptionHold&) = delete;

  // The holder has dealt with the interruption (ended its work early): the
  // signal is not delivered when the hold ends.
  void Take();
};

// True when a held signal has arrived. Polled between the chunks of long
// copies.
bool Interrupted();

// Called at every poll before the answer is given; tests use it to raise a
// signal at an exact point of a copy. nullptr removes it.
using TInterruptionPollHook = void (*)();
void SetInterruptionPollHook(TInterruptionPollHook hook);

}  // namespace platform
