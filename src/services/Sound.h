// The system sounds. On Windows the default beep (MessageBeep) and the
// sound "systemquestion" (PlaySoundW); on POSIX both are the terminal bell:
// BEL written to the controlling terminal (/dev/tty), never to standard
// output or standard error, silent without a terminal.
#pragma once

namespace services {

// The default beep; false when it could not be played.
bool PlayBeepSound();
// Starts the question sound without waiting for it; false when it could
// not be started.
bool PlayQuestionSystemSound();

}  // namespace services
