#include "platform/Interruptions.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In a child process, so that a delivered signal ends only the child.
TEST(InterruptionHold, ASignalTakenByTheHolderDoesNotEndTheProcessAndAnUntakenOneDoes) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    {
      platform::TInterruptionHold hold;
      ::raise(SIGTERM);
      if (!platform::Interrupted()) ::_exit(2);
      hold.Take();
    }
    {
      platform::TInterruptionHold hold;
      ::raise(SIGINT);
    }  // delivered here
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGINT);
}

}  // namespace
