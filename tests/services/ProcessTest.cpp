#include "services/Process.h"

#include <gtest/gtest.h>

namespace {

TEST(Process, ProgramFileNameHasNoDirectory) {
  EXPECT_EQ(services::ProgramFileName(), u"services_tests");
}

TEST(Process, ArgumentsCanBeReplaced) {
  // Given as the system hands them over, taken as the program's text; a
  // byte that is not UTF-8 is kept as its escape.
  services::SetProgramArguments(std::vector<std::string>{"a", "/b c", "\xC3\xA4\xFF"});
  EXPECT_EQ(services::ProgramArguments(), (std::vector<std::u16string>{u"a", u"/b c", u"\u00E4\xDCFF"}));
  char program[] = "/x/prog";
  char first[] = "one";
  char* argv[] = {program, first, nullptr};
  services::SetProgramArguments(2, argv);
  EXPECT_EQ(services::ProgramArguments(), std::vector<std::u16string>{u"one"});
}

TEST(Process, ErrorModeGivesBackThePreviousMode) {
  const uint32_t before = services::SetErrorMode(services::kFailCriticalErrors);
  EXPECT_EQ(services::SetErrorMode(before), services::kFailCriticalErrors);
}

}  // namespace
