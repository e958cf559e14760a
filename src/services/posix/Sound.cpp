/*
 * Rings the bell by writing one BEL byte to the controlling terminal; both sounds do the same and
 * return whether the byte went out.
 */
#include "services/Sound.h"

#include <fcntl.h>
#include <unistd.h>

namespace services {

namespace {

bool RingTerminalBell() {
  const int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const char bell = '\a';
  const bool rung = ::write(fd, &bell, 1) == 1;
  ::close(fd);
  return rung;
}

}  // namespace

bool PlayBeepSound() { return RingTerminalBell(); }
bool PlayQuestionSystemSound() { return RingTerminalBell(); }

}  // namespace services
