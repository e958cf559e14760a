#include "services/Interruptions.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "services/Console.h"
#include "tagwerk/id3v2/ID3v2Tag.h"
#include "tagwerk/io/Streams.h"

using namespace tagwerk;

namespace {

// In a child process, so that a delivered signal ends only the child.
TEST(InterruptionHold, ASignalTakenByTheHolderDoesNotEndTheProcessAndAnUntakenOneDoes) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    {
      services::TInterruptionHold hold;
      ::raise(SIGTERM);
      if (!services::Interrupted()) ::_exit(2);
      hold.Take();
    }
    {
      services::TInterruptionHold hold;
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
// What the shell sees after a run that put the output back: the process
// ends by the signal it was interrupted with (130, 143 or 129 in a shell),
// even when the program ignored or blocked that signal meanwhile.
TEST(InterruptionHold, TheTakenSignalEndsTheProcessAfterwards) {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int taken = 0;
      {
        services::TInterruptionHold hold;
        ::raise(signalNumber);
        taken = hold.Take();
      }
      if (taken != signalNumber) ::_exit(3);
      ::signal(signalNumber, SIG_IGN);
      sigset_t blocked;
      sigemptyset(&blocked);
      sigaddset(&blocked, signalNumber);
      ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
      services::EndByInterruption(taken);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << signalNumber << ": exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signalNumber);
  }
}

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

// A memory stream that, once armed, raises SIGINT at its first write and
// counts writes.
class TInterruptedStream : public TMemoryStream {
 public:
  int64_t Write(const void* buffer, int64_t count) override {
    if (armed_ && writes_++ == 0) ::raise(SIGINT);
    return TMemoryStream::Write(buffer, count);
  }
  void Arm() { armed_ = true; }
  int Writes() const { return writes_; }

 private:
  bool armed_ = false;
  int writes_ = 0;
};

TInterruptedStream* watchedStream = nullptr;
volatile sig_atomic_t writesAtSignal = -1;

void NoteWritesAtSignal(int) { writesAtSignal = watchedStream ? watchedStream->Writes() : -2; }

// Ctrl+C in the middle of a tag rewrite that moves the audio, under the hold
// the programs take around every write (the library itself holds nothing):
// the write completes first, then the signal takes effect. In a child,
// which reports through its exit code.
TEST(InterruptionHold, ASignalDuringATagRewriteActsOnlyWhenTheWriteIsComplete) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct sigaction action {};
    action.sa_handler = NoteWritesAtSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    std::vector<uint8_t> audio(300000);
    for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<uint8_t>((i * 131 + 7) & 0xFF);
    TInterruptedStream stream;
    stream.Write(audio.data(), static_cast<int64_t>(audio.size()));
    stream.SetPosition(0);
    watchedStream = &stream;
    stream.Arm();
    TID3v2Tag tag;
    tag.SetTitle(u"Titel");
    {
      const services::TInterruptionHold hold;
      if (tag.WriteToStream(stream) != MP3ERR_None) ::_exit(2);
      if (writesAtSignal != -1) ::_exit(3);
    }
    // Without the hold the signal would have been handled at write 1.
    if (stream.Writes() < 2 || writesAtSignal != stream.Writes()) ::_exit(4);
    TID3v2Tag readBack;
    if (readBack.ReadFromStream(stream) != MP3ERR_None || readBack.Title() != u"Titel") ::_exit(5);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
