#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "driver/console.h"

namespace pellucor {

namespace {

void readOneByte() {
  unsigned char byte = 0;
  while (read(STDIN_FILENO, &byte, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace

void useExactStandardOutput() {}  // POSIX streams never translate

void waitForKeyPress() {
  termios saved{};
  if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &saved) != 0) {
    readOneByte();
    return;
  }
  termios raw = saved;
  // One key, unbuffered and unechoed. Signal keys are keys too: Ctrl-C ends the wait like any
  // other key, so the terminal is always put back as it was.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    readOneByte();
    return;
  }
  readOneByte();
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace pellucor
