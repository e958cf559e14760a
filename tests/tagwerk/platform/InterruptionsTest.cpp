#include "tagwerk/platform/Interruptions.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "services/Console.h"

using namespace tagwerk;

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

// Ctrl+C while a key is awaited on a terminal ends the process as the
// system does, and the terminal gets its line mode and echo back first.
TEST(InterruptionWhileWaitingForAKey, EndsTheProcessWithTheTerminalRestored) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(terminal, &before), 0);
  ASSERT_NE(before.c_lflag & ICANON, 0u);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    services::ReadTerminalKey(terminal);
    ::_exit(0);
  }
  // The child is waiting once the terminal has left line mode.
  termios mode{};
  bool waiting = false;
  for (long tries = 0; tries < 100000000 && !waiting; ++tries) {
    if (::tcgetattr(terminal, &mode) != 0) break;
    waiting = (mode.c_lflag & ICANON) == 0;
    if (!waiting) ::sched_yield();
  }
  ASSERT_TRUE(waiting);
  ::kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  ASSERT_EQ(::tcgetattr(terminal, &mode), 0);
  EXPECT_NE(mode.c_lflag & ICANON, 0u);
  EXPECT_EQ(mode.c_lflag & ECHO, before.c_lflag & ECHO);
  ::close(terminal);
  ::close(master);
}

}  // namespace
