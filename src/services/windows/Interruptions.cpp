// Ctrl+C, Ctrl+Break and closing the console window come to a handler
// (SetConsoleCtrlHandler) that the system runs on a thread of its own while
// the main flow goes on; so the state it shares is atomic.
#include "services/Interruptions.h"

#include <atomic>

#include "tagwerk/platform/windows/WinApi.h"

namespace services {

using namespace tagwerk::platform;
namespace {

// Ctrl+C and Ctrl+Break end the program with the exit code of a run that
// did nothing of what was asked.
constexpr UINT kInterruptedExitCode = 2;

std::atomic<DWORD> heldEvent{0};    // the first event that arrived, plus 1; 0 for none
std::atomic<bool> holding{false};
TInterruptionPollHook pollHook = nullptr;
// An inner hold (a tag write inside a larger job, or one of the files a
// command changes side by side under the command's own hold) leaves all to
// the outer; threads may take inner holds at the same time.
std::atomic<int> holdDepth{0};
HANDLE holdEnded = nullptr;  // set when the outermost hold ends

bool EndsTheSessionOrWindow(DWORD event) {
  return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

BOOL WINAPI RecordEvent(DWORD event) {
  if (!holding.load()) return FALSE;  // the next handler (the system's) ends the process
  DWORD none = 0;
  heldEvent.compare_exchange_strong(none, event + 1);
  // The system ends the process as soon as the handler of a closing
  // window returns: wait (within the system's grace time) for the file to
  // be put back.
  if (EndsTheSessionOrWindow(event) && holdEnded) WaitForSingleObject(holdEnded, INFINITE);
  return TRUE;
}

}  // namespace

TInterruptionHold::TInterruptionHold() {
  if (holdDepth++ > 0) return;
  heldEvent = 0;
  if (!holdEnded) holdEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ResetEvent(holdEnded);
  holding = true;
  SetConsoleCtrlHandler(RecordEvent, TRUE);
}

TInterruptionHold::~TInterruptionHold() {
  if (--holdDepth > 0) return;
  holding = false;
  SetConsoleCtrlHandler(RecordEvent, FALSE);
  const DWORD pending = heldEvent.exchange(0);
  if (holdEnded) SetEvent(holdEnded);
  // What was held back happens now: the process ends as it would have.
  if (pending != 0 && !EndsTheSessionOrWindow(pending - 1)) ExitProcess(kInterruptedExitCode);
}

int TInterruptionHold::Take() { return static_cast<int>(heldEvent.exchange(0)); }

void EndByInterruption(int) { ExitProcess(kInterruptedExitCode); }

namespace {

BOOL WINAPI EndWithExitCode2(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  ExitProcess(kInterruptedExitCode);
}

}  // namespace

void EndInterruptionsWithExitCode2() { SetConsoleCtrlHandler(EndWithExitCode2, TRUE); }

bool Interrupted() {
  if (pollHook) pollHook();
  return heldEvent.load() != 0;
}

void SetInterruptionPollHook(TInterruptionPollHook hook) { pollHook = hook; }

}  // namespace services
