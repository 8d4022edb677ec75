#include "run_tool.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace pellucor::testing {

namespace {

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

}  // namespace

ToolProcess::ToolProcess(const ToolOptions& options) {
  int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1}, in_pipe[2] = {-1, -1};
  int master = -1;
  if (pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  if (options.stdin_kind == Stdin::kTerminal) {
    if (openpty(&master, &slave_, nullptr, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty failed");
    }
  } else if (pipe(out_pipe) != 0 || (options.stdin_kind == Stdin::kPipe && pipe(in_pipe) != 0)) {
    throw std::runtime_error("pipe failed");
  }

  std::vector<std::string> args = options.args;
  args.insert(args.begin(), options.executable);
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    if (options.unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
      _exit(kSetupFailed);
    }
    if (chdir(options.cwd.c_str()) != 0) _exit(kChdirFailed);
    if (options.stdin_kind == Stdin::kTerminal) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, STDIN_FILENO);
      dup2(slave_, STDOUT_FILENO);
    } else {
      const int in = options.stdin_kind == Stdin::kPipe ? in_pipe[0] : open("/dev/null", O_RDONLY);
      dup2(in, STDIN_FILENO);
      dup2(out_pipe[1], STDOUT_FILENO);
    }
    dup2(err_pipe[1], STDERR_FILENO);
    if (options.file_size_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                         static_cast<rlim_t>(options.file_size_limit)};
      // Writes past the limit then fail with EFBIG instead of killing the tool.
      if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        _exit(kSetupFailed);
      }
    }
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    execv(argv[0], argv.data());
    _exit(kExecFailed);
  }

  close(err_pipe[1]);
  err_ = err_pipe[0];
  if (options.stdin_kind == Stdin::kTerminal) {
    in_ = master;
    out_ = dup(master);
  } else {
    close(out_pipe[1]);
    out_ = out_pipe[0];
    if (options.stdin_kind == Stdin::kPipe) {
      close(in_pipe[0]);
      in_ = in_pipe[1];
    }
  }
  fcntl(out_, F_SETFL, O_NONBLOCK);
  fcntl(err_, F_SETFL, O_NONBLOCK);
}

ToolProcess::~ToolProcess() {
  if (!ended_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  closeFd(in_);
  closeFd(out_);
  closeFd(err_);
  closeFd(slave_);
}

void ToolProcess::drain(double seconds) {
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  if (poll(fds, 2, static_cast<int>(seconds * 1000)) <= 0) return;
  if (out_ >= 0 && fds[0].revents != 0) readReady(out_, out_text_);
  if (err_ >= 0 && fds[1].revents != 0) readReady(err_, err_text_);
}

bool ToolProcess::waitForOutput(const std::string& text, double seconds) {
  const double deadline = now() + seconds;
  while (out_text_.find(text) == std::string::npos) {
    if (out_ < 0 || now() > deadline) return false;
    drain(0.02);
  }
  return true;
}

void ToolProcess::type(const std::string& keys) {
  if (in_ >= 0 && write(in_, keys.data(), keys.size()) < 0) {
    throw std::runtime_error("write to the tool's input failed");
  }
}

bool ToolProcess::running() {
  if (!ended_ && waitpid(pid_, &wait_status_, WNOHANG) == pid_) ended_ = true;
  return !ended_;
}

ToolResult ToolProcess::finish(double seconds) {
  const double deadline = now() + seconds;
  bool killed = false;
  while (running() || out_ >= 0 || err_ >= 0) {
    if (!ended_ && now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &wait_status_, 0);
      ended_ = killed = true;
    }
    // A terminal stays open on our side, so its end never shows: take what is left and stop.
    if (ended_ && slave_ >= 0) {
      if (out_ >= 0) readReady(out_, out_text_);
      if (err_ >= 0) readReady(err_, err_text_);
      break;
    }
    drain(0.02);
  }
  ToolResult result;
  result.exited = !killed && WIFEXITED(wait_status_);
  result.exit_status = result.exited ? WEXITSTATUS(wait_status_) : -1;
  result.out = out_text_;
  result.err = err_text_;
  return result;
}

ToolResult runTool(const ToolOptions& options) {
  ToolProcess process(options);
  return process.finish(30);
}

ToolResult runTool(const std::string& cwd, const std::vector<std::string>& args,
                   long file_size_limit) {
  ToolOptions options;
  options.cwd = cwd;
  options.args = args;
  options.file_size_limit = file_size_limit;
  return runTool(options);
}

}  // namespace pellucor::testing
