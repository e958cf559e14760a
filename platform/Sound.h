// The system sounds, stood in for by the terminal bell.
#pragma once

namespace platform {

// Writes BEL to the controlling terminal (/dev/tty), never to standard
// output or standard error. Without a terminal it is silent and returns false.
bool RingTerminalBell();

}  // namespace platform
