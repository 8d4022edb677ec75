// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// What only POSIX shows of the console layer: no window of the tool's own, what its signal
// handlers do to the signal mask and to the output being written, and the terminal after the
// key wait.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/output_file.h"
#include "platform/platform.h"
#include "platform/system_calls.h"
#include "system_faults.h"
#include "temp_dir.h"
#include "test_image.h"

namespace pellucor::test {
namespace {

// A terminal outlives the programs run in it: on POSIX no window is ever the tool's own.
TEST(ConsoleOwnershipTest, NoWindowOfItsOwnOnPosix) {
  const ConsoleFacts facts = consoleFacts();
  EXPECT_EQ(facts.attached_processes, 0u);
  EXPECT_FALSE(facts.input_is_console);
  EXPECT_FALSE(facts.output_is_console);
  EXPECT_FALSE(ownsConsoleWindow(facts));
  EXPECT_EQ(currentFolder(), "");
}

// Once the handlers are in place, the signals the caller blocked are blocked as before, and no
// others: the mask that holds every signal back while they are installed is put back.
TEST(InterruptionTest, HandlersLeaveTheSignalMaskAsItWas) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sigset_t blocked, now;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    sigaddset(&blocked, SIGTERM);
    (void)sigprocmask(SIG_SETMASK, &blocked, nullptr);
    handleInterruptions();
    (void)sigprocmask(SIG_SETMASK, nullptr, &now);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      if (sigismember(&now, signal_number) != sigismember(&blocked, signal_number)) _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the mask changed";
}

// Signals the caller set aside (as nohup leaves SIGHUP, and a shell SIGINT and SIGQUIT for a
// background job) stay aside while the handlers are put in place: none of them reaches the
// handler, which would end the process, even when they come as often as other processes can
// send them.
TEST(InterruptionTest, IgnoredSignalsStayIgnoredWhileTheHandlersArePutInPlace) {
  const int set_aside[] = {SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGPWR};
  // Set aside before the child starts, so that none of the signals below comes too early.
  struct sigaction ignore {}, before[std::size(set_aside)] {};
  ignore.sa_handler = SIG_IGN;
  for (std::size_t i = 0; i < std::size(set_aside); ++i) {
    ASSERT_EQ(sigaction(set_aside[i], &ignore, &before[i]), 0);
  }
  const pid_t child = fork();
  if (child == 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end) handleInterruptions();
    _exit(0);
  }
  for (std::size_t i = 0; i < std::size(set_aside); ++i) {
    (void)sigaction(set_aside[i], &before[i], nullptr);
  }
  ASSERT_GE(child, 0);
  std::vector<pid_t> senders;
  for (const int signal_number : set_aside) {
    const pid_t sender = fork();
    if (sender == 0) {
      for (;;) (void)kill(child, signal_number);
    }
    if (sender > 0) senders.push_back(sender);
  }
  // Seen to end but not yet collected, so that no sender reaches a process that took its number.
  siginfo_t info{};
  const int waited = waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT);
  for (const pid_t sender : senders) {
    (void)kill(sender, SIGKILL);
    (void)waitpid(sender, nullptr, 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(waited, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Once the key wait is over the terminal is the caller's again: continued after a stop, the
// process does not take the wait's settings again, and a signal that ends it does not put back the
// settings of the wait's start over those another program has set since.
TEST(KeyWaitTest, TerminalIsTheCallersOnceTheWaitIsOver) {
  for (const int signal_number : {SIGCONT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal_number));
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int report[2] = {-1, -1};
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A session of its own, with the terminal as standard input, and no job control to stop it.
      (void)setsid();
      (void)dup2(slave, STDIN_FILENO);
      handleInterruptions();
      waitForKeyPress();
      if (write(report[1], "w", 1) != 1) _exit(1);
      for (;;) (void)pause();
    }
    (void)close(report[1]);
    ASSERT_EQ(write(master, "k", 1), 1);
    pollfd over{report[0], POLLIN, 0};
    char got = 0;
    const bool waited = poll(&over, 1, 10000) == 1 && read(report[0], &got, 1) == 1;
    termios changed{};
    (void)tcgetattr(slave, &changed);
    changed.c_cc[VKILL] = 0x0B;
    (void)tcsetattr(slave, TCSANOW, &changed);
    (void)kill(child, signal_number);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    (void)kill(child, SIGKILL);
    (void)waitpid(child, nullptr, 0);
    termios after{};
    (void)tcgetattr(slave, &after);
    for (const int fd : {master, slave, report[0]}) (void)close(fd);
    ASSERT_TRUE(waited) << "the wait did not end with the key";
    EXPECT_EQ(after.c_lflag, changed.c_lflag) << "the wait's settings were taken again";
    EXPECT_EQ(after.c_cc[VKILL], changed.c_cc[VKILL]) << "the earlier settings were put back";
  }
}

// The removal of the temporary, in the handler, meets a second signal.
int unlinkMeetingASignal(const char* path) {
  (void)raise(SIGTERM);
  return ::unlink(path);
}

// A second signal that comes while the handler of the first removes the temporary waits for
// that removal: the temporary goes, and the process ends by the first signal.
TEST(InterruptionTest, SecondSignalWaitsForTheCleanup) {
  TempDir dir;
  ASSERT_TRUE(writeFileBytes(dir.file("in.nes"), {'i'}));
  ASSERT_TRUE(writeFileBytes(dir.file("out.txt"), {'o', 'l', 'd'}));
  FileId input;
  ASSERT_TRUE(platform::fileIdOf(dir.file("in.nes").c_str(), input));
  const std::string out = dir.file("out.txt");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    handleInterruptions();
    platform::system_calls.unlink = unlinkMeetingASignal;
    (void)writeOutputFile(out.c_str(), input, [](int fd) {
      (void)writeAll(fd, "new", 3);
      (void)raise(SIGINT);
      return OutputStatus::kWritten;
    });
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run was not ended by a signal";
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"in.nes", "out.txt"}));
  EXPECT_EQ(readFileBytes(out), (Bytes{'o', 'l', 'd'}));
}

}  // namespace
}  // namespace pellucor::test
