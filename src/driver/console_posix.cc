#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>

#include "driver/console.h"
#include "rom/output_file.h"

namespace pellucor {

namespace {

// The terminal's settings while the key wait has changed them, for the signal handler.
termios saved_terminal{};
std::atomic<bool> terminal_changed{false};

void onInterruption(int signal_number) {
  removePendingOutput();
  if (terminal_changed.load()) (void)tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
  // The handler was installed to run once (SA_RESETHAND): the signal, blocked while it runs, is
  // delivered again on return and ends the process with its default action.
  (void)raise(signal_number);
}

void readOneByte() {
  unsigned char byte = 0;
  while (read(STDIN_FILENO, &byte, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace

void useExactStandardOutput() {}  // POSIX streams never translate

void handleInterruptions() {
  struct sigaction action {};
  action.sa_handler = onInterruption;
  action.sa_flags = static_cast<int>(SA_RESETHAND);
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    // Block the others while one is handled, so one cleanup runs to its end.
    (void)sigaddset(&action.sa_mask, signal_number);
  }
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal the caller set aside (nohup, a background job) stays ignored.
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    (void)sigaction(signal_number, &action, nullptr);
  }
  (void)signal(SIGPIPE, SIG_IGN);
  (void)signal(SIGXFSZ, SIG_IGN);
}

void waitForKeyPress() {
  termios saved{};
  if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &saved) != 0) {
    readOneByte();
    return;
  }
  saved_terminal = saved;
  terminal_changed.store(true);
  termios raw = saved;
  // One key, unbuffered and unechoed. Signal keys are keys too: Ctrl-C ends the wait like any
  // other key, so the terminal is always put back as it was.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  const bool changed = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  readOneByte();
  if (changed) (void)tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  terminal_changed.store(false);
}

// A terminal outlives the programs run in it: nothing to own.
ConsoleFacts consoleFacts() { return {}; }

std::string currentFolder() {
  std::string folder(256, '\0');
  while (getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) return {};
    folder.resize(folder.size() * 2);
  }
  folder.resize(folder.find('\0'));
  return folder;
}

}  // namespace pellucor
