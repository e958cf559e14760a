/*
 * Shows the message in a system error box with no owner window; it is modal to the calling
 * thread's windows and is brought to the foreground.
 */
#include "tagwerk/platform/ErrorBox.h"

#include "tagwerk/platform/windows/WinApi.h"

namespace tagwerk::platform {

void ShowSystemErrorBox(const std::u16string& caption, const std::u16string& message) {
  MessageBoxW(nullptr, windows::Wide(message).c_str(), windows::Wide(caption).c_str(),
              MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);
}

}  // namespace tagwerk::platform
