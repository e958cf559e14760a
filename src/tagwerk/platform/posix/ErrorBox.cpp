/*
 * Reports a system error on POSIX by writing "caption: message" as UTF-8 to standard error, then
 * flushing it.
 */
#include "tagwerk/platform/ErrorBox.h"

#include <cstdio>

#include "tagwerk/platform/Text.h"

namespace tagwerk::platform {

void ShowSystemErrorBox(const std::u16string& caption, const std::u16string& message) {
  std::fputs(U16ToUtf8(caption + u": " + message + u"\n").c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace tagwerk::platform
