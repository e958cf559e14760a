// Ctrl+C, Ctrl+Break and closing the console window come to a handler
// (SetConsoleCtrlHandler) that the system runs on a thread of its own while
// the main flow goes on; so the state it shares is atomic.
#include "services/Interruptions.h"

#include <atomic>

#include "tagwerk/platform/windows/WinApi.h"

namespace services {

using namespace tagwerk::platform;
namespace {

// The exit code a process gets when Ctrl+C ends it.
constexpr UINT kControlCExitCode = 0xC000013A;

std::atomic<DWORD> heldEvent{0};    // the first event that arrived, plus 1; 0 for none
std::atomic<bool> holding{false};
TInterruptionPollHook pollHook = nullptr;
int holdDepth = 0;  // an inner hold (a tag write inside a larger job) leaves all to the outer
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
  if (pending != 0 && !EndsTheSessionOrWindow(pending - 1)) ExitProcess(kControlCExitCode);
}

void TInterruptionHold::Take() { heldEvent = 0; }

bool Interrupted() {
  if (pollHook) pollHook();
  return heldEvent.load() != 0;
}

void SetInterruptionPollHook(TInterruptionPollHook hook) { pollHook = hook; }

}  // namespace services
