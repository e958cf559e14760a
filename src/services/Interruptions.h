// Holding back what ends the process while a file is half written, so that
// the program can put it back first: on POSIX the signals SIGINT, SIGTERM
// and SIGHUP; on Windows Ctrl+C, Ctrl+Break and closing the console window
// (or logging off), through a console control handler.
#pragma once

namespace services {

// While one lives, those signals (events) are recorded instead of ending
// the process. When it ends, the previous handling comes back, and a signal
// that was recorded and not taken is delivered then: the process ends as
// it would have, only later. (A closing console window waits for the hold
// to end, within the time the system grants, and then ends the process.) A hold inside another one leaves everything
// to the outer one.
class TInterruptionHold {
 public:
  TInterruptionHold();
  ~TInterruptionHold();
  TInterruptionHold(const TInterruptionHold&) = delete;
  TInterruptionHold& operator=(const TInterruptionHold&) = delete;

  // The holder has dealt with the interruption (ended its work early): the
  // signal is not delivered when the hold ends. Returns what was held (the
  // signal number; on Windows the console event plus 1), 0 for nothing.
  int Take();
};

// Ends the process the way the interruption that Take returned would have
// ended it, now that the program has put everything back: by that same
// signal on POSIX (a calling shell sees 130, 143 or 129), with exit code 2
// on Windows.
[[noreturn]] void EndByInterruption(int interruption);

// On Windows, Ctrl+C and Ctrl+Break outside a hold end the process with
// exit code 2 too (instead of the system's STATUS_CONTROL_C_EXIT). Nothing
// to do on POSIX, where the signal itself ends the process.
void EndInterruptionsWithExitCode2();

// True when a held signal has arrived. Polled between the chunks of long
// copies.
bool Interrupted();

// Called at every poll before the answer is given; tests use it to raise a
// signal at an exact point of a copy. nullptr removes it.
using TInterruptionPollHook = void (*)();
void SetInterruptionPollHook(TInterruptionPollHook hook);

}  // namespace services
