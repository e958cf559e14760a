/*
 * Maps an exception to a type name and a message and reports them with a beep and a console line.
 * The program's own Exception types give their class name, a few standard ones get fixed names,
 * and any other is called "Exception".
 */
#include "tonleim/ErrorTrap.h"

#include <new>
#include <stdexcept>

#include "tagwerk/platform/Text.h"
#include "tonleim/VzKonsole.h"
#include "tonleim/VzSound.h"
#include "tagwerk/support/Exceptions.h"

using namespace tagwerk;

namespace {

void Report(const std::u16string& className, const std::u16string& message) {
  // A failure of the beep or either write is swallowed, so Report itself never throws.
  try {
    Beep();
    WriteLine();
    WriteLine(className + u": " + message);
  } catch (...) {
  }
}

}  // namespace

std::u16string ExceptionClassName(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Exception*>(&error))
    return platform::Utf8ToU16(own->ClassName());
  if (dynamic_cast<const std::bad_alloc*>(&error)) return u"EOutOfMemory";
  if (dynamic_cast<const std::out_of_range*>(&error)) return u"ERangeError";
  if (dynamic_cast<const std::length_error*>(&error)) return u"ERangeError";
  return u"Exception";
}

std::u16string ExceptionMessage(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error)) return u"Out of memory";
  return platform::Utf8ToU16(error.what());
}

void ReportError(const std::exception& error) {
  Report(ExceptionClassName(error), ExceptionMessage(error));
}

void ReportUnknownError() { Report(u"Exception", u"Unknown error"); }
