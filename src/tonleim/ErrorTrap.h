// The last line of defence: an error that nothing else caught is shown as
// its type name, ": " and its message.
#pragma once

#include <exception>
#include <string>

// The program's own exceptions name themselves; standard ones get the
// name of their counterpart in the program's exception family.
std::u16string ExceptionClassName(const std::exception& error);
std::u16string ExceptionMessage(const std::exception& error);

// Beep, an empty line, then "<type name>: <message>". Never throws: when
// even this cannot be written, there is nobody left to tell.
void ReportError(const std::exception& error);
void ReportUnknownError();
