#include "services/Interruptions.h"

#include <signal.h>

#include <unistd.h>

#include <atomic>
#include <cstddef>

namespace services {
namespace {

constexpr int kHeldSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kHeldSignalCount = sizeof(kHeldSignals) / sizeof(kHeldSignals[0]);

volatile sig_atomic_t heldSignal = 0;  // the first one that arrived, 0 for none
struct sigaction previousActions[kHeldSignalCount];
bool replaced[kHeldSignalCount];
TInterruptionPollHook pollHook = nullptr;
// An inner hold (a tag write inside a larger job, or one of the files a
// command changes side by side under the command's own hold) leaves all to
// the outer; threads may take inner holds at the same time.
std::atomic<int> holdDepth{0};

// Async-signal-safe: stores one number.
void RecordSignal(int signalNumber) {
  if (heldSignal == 0) heldSignal = signalNumber;
}

}  // namespace

TInterruptionHold::TInterruptionHold() {
  if (holdDepth++ > 0) return;
  heldSignal = 0;
  for (size_t i = 0; i < kHeldSignalCount; ++i) {
    replaced[i] = false;
    if (::sigaction(kHeldSignals[i], nullptr, &previousActions[i]) != 0) continue;
    // A signal the process ignores (started in the background) stays ignored.
    if (previousActions[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RecordSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // file calls go on; the copy loop polls
    replaced[i] = ::sigaction(kHeldSignals[i], &action, nullptr) == 0;
  }
}

TInterruptionHold::~TInterruptionHold() {
  if (--holdDepth > 0) return;
  for (size_t i = 0; i < kHeldSignalCount; ++i)
    if (replaced[i]) ::sigaction(kHeldSignals[i], &previousActions[i], nullptr);
  const int pending = heldSignal;
  heldSignal = 0;
  if (pending != 0) ::raise(pending);
}

int TInterruptionHold::Take() {
  const int taken = heldSignal;
  heldSignal = 0;
  return taken;
}

void EndByInterruption(int interruption) {
  ::signal(interruption, SIG_DFL);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, interruption);
  ::sigprocmask(SIG_UNBLOCK, &just, nullptr);
  ::raise(interruption);
  ::_exit(2);  // only when the signal could not end the process
}

void EndInterruptionsWithExitCode2() {}

bool Interrupted() {
  if (pollHook) pollHook();
  return heldSignal != 0;
}

void SetInterruptionPollHook(TInterruptionPollHook hook) { pollHook = hook; }

}  // namespace services
