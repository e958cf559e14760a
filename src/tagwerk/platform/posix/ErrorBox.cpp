#include "tagwerk/platform/ErrorBox.h"

#include "services/Console.h"

namespace platform {

void ShowSystemErrorBox(const std::u16string& caption, const std::u16string& message) {
  WriteStderr(caption + u": " + message + u"\n");
}

}  // namespace platform
