/*
 * Plays system sounds through Windows, each reporting whether the call succeeded.
 */
#include "services/Sound.h"

#include "tagwerk/platform/windows/WinApi.h"

#include <mmsystem.h>

namespace services {

using namespace tagwerk::platform;

bool PlayBeepSound() { return MessageBeep(MB_OK) != FALSE; }

bool PlayQuestionSystemSound() {
  // SND_ASYNC returns before the sound finishes.
  return PlaySoundW(L"systemquestion", nullptr, SND_ASYNC) != FALSE;
}

}  // namespace services
