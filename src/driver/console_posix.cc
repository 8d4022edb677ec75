// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include <poll.h>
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

// The signals whose default action ends the process and that a handler can catch (SIGKILL and
// SIGSTOP cannot be), besides the real-time ones, all of which end it too. SIGPIPE and SIGXFSZ
// are not among them: they are ignored, so that the failed write is reported instead.
constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,
    SIGUSR1, SIGSEGV, SIGUSR2,   SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF,
    SIGSYS,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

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

// Calls `handle` for each signal that ends the process, the real-time ones included.
template <typename Handle>
void forEachEndingSignal(Handle handle) {
  for (const int signal_number : kEndingSignals) handle(signal_number);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  // Those the C library keeps for itself are refused by sigaction, and stay as they are.
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    handle(signal_number);
  }
#endif
}

// Waits up to `milliseconds` (-1: without end) for standard input to have something to read (a
// byte, its end or an error); returns false when nothing came or poll failed.
bool inputReady(int milliseconds) {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  for (;;) {
    const int ready = poll(&input, 1, milliseconds);
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// Reads up to `size` bytes of standard input, waiting for the first even when standard input
// does not block. The count read; 0 at the end of input, or when it is closed or fails.
long readInput(unsigned char* into, std::size_t size) {
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, into, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    // A non-blocking standard input (the file's mode, shared with whoever opened it, so not
    // ours to change): wait as a blocking read would have.
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && inputReady(-1)) continue;
    return 0;
  }
}

// The rest of what one key press sent: an arrow or a function key sends several bytes at once,
// a UTF-8 letter two to four. They come together, so whatever follows within a tenth of a second
// is part of the same key; left unread, it would reach the next program on the terminal.
void readRestOfKey() {
  unsigned char rest[64];
  while (inputReady(100) && readInput(rest, sizeof rest) > 0) {
  }
}

}  // namespace

void useExactStandardOutput() {}  // POSIX streams never translate

void handleInterruptions() {
  struct sigaction action {};
  action.sa_handler = onInterruption;
  action.sa_flags = static_cast<int>(SA_RESETHAND);
  // Every other signal waits while one is handled, so one cleanup runs to its end.
  sigfillset(&action.sa_mask);
  forEachEndingSignal([&action](int signal_number) {
    // A signal the caller set aside (nohup, a background job) stays ignored.
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
    (void)sigaction(signal_number, &action, nullptr);
  });
  (void)signal(SIGPIPE, SIG_IGN);
  (void)signal(SIGXFSZ, SIG_IGN);
}

void waitForKeyPress() {
  unsigned char key = 0;
  termios saved{};
  if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &saved) != 0) {
    (void)readInput(&key, 1);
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
  // The rest of the key only when it is unbuffered: in canonical mode it would wait for a line.
  if (readInput(&key, 1) > 0 && changed) readRestOfKey();
  if (changed) (void)tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  terminal_changed.store(false);
}

// A terminal outlives the programs run in it: nothing to own.
ConsoleFacts consoleFacts() { return {}; }

// Never asked for: consoleFacts() tells of no window of the tool's own here.
std::string currentFolder() { return {}; }

}  // namespace pellucor
