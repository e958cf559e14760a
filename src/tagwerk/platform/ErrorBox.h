// The system's way to show an error to the user who started the program.
#pragma once

#include <string>

namespace tagwerk::platform {

// Windows: a modal message box (no owner window, error icon, task-modal,
// brought to the foreground) that waits for the user. POSIX: the line
// "<caption>: <message>" on standard error.
void ShowSystemErrorBox(const std::u16string& caption, const std::u16string& message);

}  // namespace tagwerk::platform
