// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>

#include "platform/console.h"
#include "platform/output_file.h"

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

// The terminal's settings from before the key wait changed them, while they are to be put back,
// and the key wait's own, while it waits in them; for the signal handlers.
termios saved_terminal{};
termios raw_terminal{};
std::atomic<bool> terminal_saved{false};
std::atomic<bool> waiting_raw{false};

void onInterruption(int signal_number) {
  removePendingOutput();
  if (terminal_saved.load()) (void)tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
  // The handler was installed to run once (SA_RESETHAND): the signal, blocked while it runs, is
  // delivered again on return and ends the process with its default action.
  (void)raise(signal_number);
}

// Continued after a stop (Ctrl-Z from elsewhere, SIGSTOP, `fg`): the shell has meanwhile put
// the terminal back as it keeps it, so the key wait takes its own settings again.
void onContinue(int) {
  const int saved_errno = errno;
  if (waiting_raw.load()) (void)tcsetattr(STDIN_FILENO, TCSANOW, &raw_terminal);
  errno = saved_errno;
}

// Sets standard input's terminal to `settings`; false when that fails. A job that does so from
// the background is stopped until it is in the foreground, and then continued: the call is
// interrupted by the handler for that, and is made again.
bool setTerminal(const termios& settings) {
  for (;;) {
    if (tcsetattr(STDIN_FILENO, TCSANOW, &settings) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Calls `handle` for each signal that ends the process, the real-time ones included.
template <typename Handle>
void forEachEndingSignal(Handle handle) {
  for (const int signal_number : kEndingSignals) handle(signal_number);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  // Those the C library keeps for itself are refused by sigaction, and stay as they are.
  const int last = SIGRTMAX;
  for (int signal_number = SIGRTMIN; signal_number <= last; ++signal_number) {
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

// How long the wait gives a key's next byte, as long as a slow line (SSH, a serial console) may
// take; also after an Escape, which is a key of its own only when nothing follows it in that
// time, as terminal libraries wait for it by default.
constexpr int kNextByteMs = 1000;

// The next byte of the key, if one comes within `milliseconds`.
bool nextByte(unsigned char& byte, int milliseconds) {
  return inputReady(milliseconds) && readInput(&byte, 1) > 0;
}

// The rest of the key that began with `first`, by the grammar of what a terminal sends: a letter
// in UTF-8 is as long as its lead byte says; an Escape alone is a key, `ESC [` opens a control
// sequence that ends with a byte 0x40 to 0x7E (an arrow, a function key), `ESC O` takes one byte
// more (the keypad), and an Escape before anything else is Alt with that key. Left unread, any of
// it would reach the next program on the terminal.
void readRestOfKey(unsigned char first) {
  unsigned char byte = first;
  while (byte == 0x1B) {
    if (!nextByte(byte, kNextByteMs)) return;
    if (byte == '[') {
      // Parameter bytes 0x30 to 0x3F and intermediate bytes 0x20 to 0x2F run up to the final one.
      do {
        if (!nextByte(byte, kNextByteMs)) return;
      } while (byte >= 0x20 && byte < 0x40);
      return;
    }
    if (byte == 'O') {
      (void)nextByte(byte, kNextByteMs);
      return;
    }
  }
  const int owed = byte >= 0xF0 && byte < 0xF5 ? 3 : byte >= 0xE0 && byte < 0xF0 ? 2
                   : byte >= 0xC2 && byte < 0xE0                     ? 1
                                                                     : 0;
  // A byte that cannot continue the letter ends it early.
  for (int n = 0; n < owed; ++n) {
    if (!nextByte(byte, kNextByteMs) || (byte & 0xC0) != 0x80) return;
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
  // One call for each signal, which tells what it replaced: a signal the caller set aside
  // (nohup, a background job) is set back to be ignored. Blocked meanwhile, so that none reaches
  // the handler in between; setting one back to be ignored discards it.
  sigset_t all, before;
  sigfillset(&all);
  (void)sigprocmask(SIG_BLOCK, &all, &before);
  forEachEndingSignal([&action](int signal_number) {
    struct sigaction previous {};
    if (sigaction(signal_number, &action, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      (void)sigaction(signal_number, &previous, nullptr);
    }
  });
  (void)signal(SIGPIPE, SIG_IGN);
  (void)signal(SIGXFSZ, SIG_IGN);
  (void)sigprocmask(SIG_SETMASK, &before, nullptr);
}

void waitForKeyPress() {
  unsigned char key = 0;
  termios saved{};
  if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &saved) != 0) {
    (void)readInput(&key, 1);
    return;
  }
  termios raw = saved;
  // One key, unbuffered and unechoed. Signal keys are keys too: Ctrl-C ends the wait like any
  // other key, so the terminal is always put back as it was.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  saved_terminal = saved;
  raw_terminal = raw;
  terminal_saved.store(true);
  waiting_raw.store(true);
  // Without SA_RESTART: the wait's reads and polls see the interruption and go on. Nothing
  // blocked, so that the handler stops in the background if the shell has the terminal.
  struct sigaction on_continue {};
  on_continue.sa_handler = onContinue;
  (void)sigaction(SIGCONT, &on_continue, nullptr);
  const bool changed = setTerminal(raw);
  if (!changed) waiting_raw.store(false);
  // The rest of the key only when it is unbuffered: in canonical mode it would wait for a line.
  if (readInput(&key, 1) > 0 && changed) readRestOfKey(key);
  waiting_raw.store(false);
  if (changed) (void)setTerminal(saved);
  terminal_saved.store(false);
}

// A terminal outlives the programs run in it: nothing to own.
ConsoleFacts consoleFacts() { return {}; }

// Never asked for: consoleFacts() tells of no window of the tool's own here.
std::string currentFolder() { return {}; }

}  // namespace pellucor
