// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>

#include "run_tool.h"

namespace pellucor::test {

namespace {

// The most any run of the tool in the tests writes to one file, with room to spare.
constexpr rlim_t kLargestFileWritten = rlim_t{1} << 30;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Reads what `fd` has ready into `into`; closes it at its end.
void readReady(int& fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    closeFd(fd);  // end of the stream, or the terminal went away
    return;
  }
}

// In a new session on the terminal `slave`: goes on as the tool's job, in a process group of its
// own in the terminal's foreground, under this process, which waits for it as a shell does
// (telling its id through `report`) and ends as it ended.
// The job and its terminal, for the session leader's `fg`.
pid_t job = -1;
int job_terminal = -1;

// SIGUSR1 to the session leader: the job gets the terminal and goes on.
void onForeground(int) {
  const int saved_errno = errno;
  (void)tcsetpgrp(job_terminal, job);
  (void)kill(job, SIGCONT);
  errno = saved_errno;
}

void runAsJob(int slave, int report, bool in_background) {
  const pid_t tool = fork();
  if (tool < 0) _exit(kSetupFailed);
  if (tool == 0) {
    // Ended with its session leader, which is ended with the test.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) _exit(kSetupFailed);
    setpgid(0, 0);
    // In the background, the terminal's settings stay the foreground's: changing them stops
    // the job, as it stops any program. In the foreground, as a shell's child does: taking the
    // terminal from the background must not stop it.
    (void)signal(SIGTTOU, in_background ? SIG_DFL : SIG_IGN);
    if (!in_background && tcsetpgrp(slave, getpid()) != 0) _exit(kSetupFailed);
    return;
  }
  // The leader changes the foreground itself, from the background it then is in.
  (void)signal(SIGTTOU, SIG_IGN);
  job = tool;
  job_terminal = slave;
  (void)signal(SIGUSR1, onForeground);
  if (write(report, &tool, sizeof tool) != static_cast<ssize_t>(sizeof tool)) {
    // A job the test cannot name, it cannot stop or continue: no run at all is plainer.
    (void)kill(tool, SIGKILL);
    _exit(kSetupFailed);
  }
  int status = 0;
  while (waitpid(tool, &status, 0) < 0) {
    if (errno != EINTR) _exit(kSetupFailed);
  }
  if (WIFSIGNALED(status)) {
    const rlimit no_core{0, 0};
    (void)setrlimit(RLIMIT_CORE, &no_core);
    (void)signal(WTERMSIG(status), SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    (void)sigprocmask(SIG_SETMASK, &none, nullptr);
    (void)raise(WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : kSetupFailed);
}

}  // namespace

std::string toolExecutable() { return PELLUCOR_EXE; }

struct ToolProcess::Impl {
  void drain(double seconds);

  pid_t pid = -1;
  pid_t tool_pid = -1;  // with job control: the tool under the session leader `pid`
  int in = -1, out = -1, err = -1, slave = -1;
  int stdin_file = -1;  // Stdin::kFile: our descriptor of the file, sharing its offset
  bool ended = false;
  bool emulated = false;
  bool out_is_terminal = false;
  int wait_status = 0;
  std::string out_text, err_text;
};

ToolProcess::ToolProcess(const ToolOptions& options) : impl_(std::make_unique<Impl>()) {
  Impl& p = *impl_;
  p.emulated = !options.emulator.empty();
  // A tool that ended early must fail the test that types to it, not end the tests.
  (void)signal(SIGPIPE, SIG_IGN);
  int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1}, in_pipe[2] = {-1, -1};
  int master = -1;
  if (pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  if (options.stdin_kind == Stdin::kTerminal) {
    if (openpty(&master, &p.slave, nullptr, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty failed");
    }
    if (options.terminal_min_zero) {
      termios settings{};
      if (tcgetattr(p.slave, &settings) != 0) throw std::runtime_error("tcgetattr failed");
      settings.c_cc[VMIN] = 0;
      settings.c_cc[VTIME] = 0;
      if (tcsetattr(p.slave, TCSANOW, &settings) != 0) throw std::runtime_error("tcsetattr failed");
    }
  }
  if ((options.stdin_kind != Stdin::kTerminal || options.stdout_to_pipe) && pipe(out_pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (options.stdin_kind == Stdin::kPipe && pipe(in_pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (options.stdout_closed) closeFd(out_pipe[0]);
  if (options.stdin_kind == Stdin::kFile) {
    p.stdin_file = open(options.stdin_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (p.stdin_file < 0) throw std::runtime_error("cannot open " + options.stdin_file);
  }
  int pid_pipe[2] = {-1, -1};
  if (options.job_control && pipe(pid_pipe) != 0) throw std::runtime_error("pipe failed");

  std::vector<std::string> args = options.emulator;
  args.push_back(options.executable);
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  // cppcheck-suppress constVariableReference ; execv takes char*, which a const string cannot give
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  p.pid = fork();
  if (p.pid < 0) throw std::runtime_error("fork failed");
  if (p.pid == 0) {
    if (options.unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
      _exit(kSetupFailed);
    }
    // Ended with the test, should the test itself be ended first (after the change of user,
    // which would clear it).
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) _exit(kSetupFailed);
    if (chdir(options.cwd.c_str()) != 0) _exit(kChdirFailed);
    if (options.stdin_kind == Stdin::kTerminal) {
      setsid();
      ioctl(p.slave, TIOCSCTTY, 0);
      if (options.job_control) runAsJob(p.slave, pid_pipe[1], options.in_background);
      dup2(p.slave, STDIN_FILENO);
      dup2(options.stdout_to_pipe ? out_pipe[1] : p.slave, STDOUT_FILENO);
    } else if (options.stdin_kind == Stdin::kClosed) {
      close(STDIN_FILENO);
      dup2(out_pipe[1], STDOUT_FILENO);
    } else {
      const int in = options.stdin_kind == Stdin::kPipe   ? in_pipe[0]
                     : options.stdin_kind == Stdin::kFile ? p.stdin_file
                                                          : open("/dev/null", O_RDONLY);
      dup2(in, STDIN_FILENO);
      dup2(out_pipe[1], STDOUT_FILENO);
    }
    dup2(err_pipe[1], STDERR_FILENO);
    if (options.stdin_nonblocking &&
        fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK) != 0) {
      _exit(kSetupFailed);
    }
    // A signal that dumps core must leave no core file among the files the tests look at.
    const rlimit no_core{0, 0};
    if (setrlimit(RLIMIT_CORE, &no_core) != 0) _exit(kSetupFailed);
    if (options.file_size_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                         static_cast<rlim_t>(options.file_size_limit)};
      // SIGXFSZ as a shell leaves it: the tool must keep it from ending the run.
      if (signal(SIGXFSZ, SIG_DFL) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        _exit(kSetupFailed);
      }
    } else {
      // No run here writes a file of even 100 MiB: a tool gone wrong that outlives its test
      // (one ended by CTest's time limit, or a tracer's child) stops there, not at a full disk.
      const rlimit limit{kLargestFileWritten, kLargestFileWritten};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(kSetupFailed);
    }

    // Signals as a shell in the foreground leaves them, however the tests were started: none
    // ignored or blocked (SIGXFSZ as set above).
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      if (signal_number != SIGXFSZ) (void)signal(signal_number, SIG_DFL);
    }
    for (const int signal_number : options.ignored_signals) (void)signal(signal_number, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    (void)sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    execv(argv[0], argv.data());
    _exit(kExecFailed);
  }

  close(err_pipe[1]);
  p.err = err_pipe[0];
  if (options.job_control) {
    close(pid_pipe[1]);
    ssize_t got = 0;
    while ((got = read(pid_pipe[0], &p.tool_pid, sizeof p.tool_pid)) < 0 && errno == EINTR) {
    }
    close(pid_pipe[0]);
    if (got != sizeof p.tool_pid) throw std::runtime_error("the tool's job did not start");
  }
  if (options.stdin_kind == Stdin::kTerminal) {
    p.in = master;
    if (options.stdout_to_pipe) {
      close(out_pipe[1]);
      p.out = out_pipe[0];
    } else {
      p.out = dup(master);
      p.out_is_terminal = true;
    }
  } else {
    closeFd(out_pipe[1]);
    p.out = out_pipe[0];
    if (options.stdin_kind == Stdin::kPipe) {
      close(in_pipe[0]);
      p.in = in_pipe[1];
    }
  }
  if (p.out >= 0) fcntl(p.out, F_SETFL, O_NONBLOCK);
  fcntl(p.err, F_SETFL, O_NONBLOCK);
}

ToolProcess::~ToolProcess() {
  Impl& p = *impl_;
  if (!p.ended && p.pid > 0) {
    kill(p.pid, SIGKILL);
    waitpid(p.pid, nullptr, 0);
  }
  closeFd(p.in);
  closeFd(p.out);
  closeFd(p.err);
  closeFd(p.slave);
  closeFd(p.stdin_file);
}

void ToolProcess::Impl::drain(double seconds) {
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  if (poll(fds, 2, static_cast<int>(seconds * 1000)) <= 0) return;
  if (out >= 0 && fds[0].revents != 0) readReady(out, out_text);
  if (err >= 0 && fds[1].revents != 0) readReady(err, err_text);
}

bool ToolProcess::waitForOutput(const std::string& text, double seconds) {
  Impl& p = *impl_;
  const double deadline = now() + seconds;
  while (p.out_text.find(text) == std::string::npos) {
    if (p.out < 0 || now() > deadline) return false;
    p.drain(0.02);
  }
  return true;
}

void ToolProcess::type(const std::string& keys) {
  const Impl& p = *impl_;
  if (p.in >= 0 && write(p.in, keys.data(), keys.size()) < 0) {
    throw std::runtime_error("write to the tool's input failed");
  }
}

void ToolProcess::closeInput() { closeFd(impl_->in); }

void ToolProcess::hangUp() {
  closeFd(impl_->in);
  if (impl_->out_is_terminal) closeFd(impl_->out);
}

bool ToolProcess::running() {
  Impl& p = *impl_;
  if (!p.ended && waitpid(p.pid, &p.wait_status, WNOHANG) == p.pid) p.ended = true;
  return !p.ended;
}

ToolResult ToolProcess::finish(double seconds) {
  Impl& p = *impl_;
  const double deadline = now() + seconds;
  bool killed = false;
  while (running() || p.out >= 0 || p.err >= 0) {
    if (!p.ended && now() > deadline) {
      kill(p.pid, SIGKILL);
      waitpid(p.pid, &p.wait_status, 0);
      p.ended = killed = true;
    }
    // A terminal stays open on our side, so its end never shows: take what is left and stop.
    if (p.ended && p.slave >= 0) {
      if (p.out >= 0) readReady(p.out, p.out_text);
      if (p.err >= 0) readReady(p.err, p.err_text);
      break;
    }
    p.drain(0.02);
  }
  ToolResult result;
  result.exited = !killed && WIFEXITED(p.wait_status);
  result.exit_status = result.exited ? WEXITSTATUS(p.wait_status) : -1;
  result.signal = !killed && WIFSIGNALED(p.wait_status) ? WTERMSIG(p.wait_status) : 0;
  result.out = p.out_text;
  result.err = p.err_text;
  if (p.stdin_file >= 0) result.stdin_offset = lseek(p.stdin_file, 0, SEEK_CUR);
  if (p.emulated && result.signal != 0) {
    // qemu-user says on standard error that a signal ended its program (also when the core
    // limit, 0 here, kept it from dumping one); that line is the emulator's, not the tool's.
    const std::string qemu_line = "qemu: uncaught target signal " + std::to_string(result.signal);
    const std::size_t at = result.err.rfind(qemu_line);
    if (at != std::string::npos && (at == 0 || result.err[at - 1] == '\n') &&
        result.err.find('\n', at) == result.err.size() - 1) {
      result.err.erase(at);
    }
  }
  return result;
}

int ToolProcess::terminal() const { return impl_->slave; }

void ToolProcess::sendSignal(int signal_number) {
  if (!impl_->ended) kill(impl_->tool_pid > 0 ? impl_->tool_pid : impl_->pid, signal_number);
}

int ToolProcess::pid() const { return impl_->tool_pid > 0 ? impl_->tool_pid : impl_->pid; }

void ToolProcess::toForeground() {
  if (!impl_->ended) kill(impl_->pid, SIGUSR1);
}

}  // namespace pellucor::test
