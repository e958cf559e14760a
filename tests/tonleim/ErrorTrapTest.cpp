/*
 * Checks how ReportError prints an exception to the console: a beep marker, then the exception's
 * type name and message, each ended by CRLF, with standard library exceptions shown under mapped
 * names (bad_alloc as EOutOfMemory, out_of_range as ERangeError, others as Exception). It also
 * checks that reporting swallows a failing console.
 */
#include "tonleim/ErrorTrap.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "tagwerk/support/Exceptions.h"
#include "test_util/ScriptedConsole.h"

using namespace tagwerk;

namespace {

TEST(ErrorTrap, ShowsBeepEmptyLineTypeNameAndMessage) {
  // Each check builds its own console, so one case's output cannot run into the next.
  const auto check = [](const std::exception& error, const std::string& line) {
    test_util::ScriptedConsole console;
    ReportError(error);
    EXPECT_EQ(console.Output(), "<beep>\r\n" + line + "\r\n");
  };
  check(EReadError(), "EReadError: Stream read error");
  check(EFOpenError("Cannot open file \"ä.mp3\""), "EFOpenError: Cannot open file \"ä.mp3\"");
  check(ERangeError(), "ERangeError: Range check error");
  check(std::bad_alloc(), "EOutOfMemory: Out of memory");
  check(std::out_of_range("index"), "ERangeError: index");
  check(std::runtime_error("kaputt"), "Exception: kaputt");
}

// A console that cannot be written to any more.
class BrokenConsole : public test_util::ScriptedConsole {
 public:
  // Every write throws, so anything ReportError prints fails.
  void Write(const std::u16string&) override { throw EInOutError(); }
};

TEST(ErrorTrap, NeverThrowsWhenTheConsoleIsGone) {
  BrokenConsole console;
  // Both the known-error and the unknown-error path must absorb the console's exception.
  EXPECT_NO_THROW(ReportError(EInOutError()));
  EXPECT_NO_THROW(ReportUnknownError());
}

}  // namespace
