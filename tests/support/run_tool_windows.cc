#include <windows.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "rom/utf16_windows.h"
#include "run_tool.h"

namespace pellucor::testing {

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void closeHandle(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = nullptr;
}

// One argument as the C runtime splits a command line: quoted, with the backslashes before a
// quote doubled and the quote escaped.
std::string quoted(const std::string& arg) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, '\\');
  return out + "\"";
}

// Takes what the pipe holds into `into` without blocking; closes it at its end.
void readReady(HANDLE& pipe, std::string& into) {
  while (pipe != nullptr) {
    DWORD available = 0;
    if (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) == 0) {
      closeHandle(pipe);  // the tool's end is closed
      return;
    }
    if (available == 0) return;
    char buffer[4096];
    DWORD n = 0;
    if (ReadFile(pipe, buffer, available < sizeof buffer ? available : sizeof buffer, &n,
                 nullptr) == 0) {
      closeHandle(pipe);
      return;
    }
    into.append(buffer, n);
  }
}

// A pipe for the child: the end it uses is inheritable, the other end (the write end when
// `child_reads`, else the read end) stays with this process alone.
void makePipe(HANDLE& read_end, HANDLE& write_end, bool child_reads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (CreatePipe(&read_end, &write_end, &inherit, 0) == 0) {
    throw std::runtime_error("CreatePipe failed");
  }
  SetHandleInformation(child_reads ? write_end : read_end, HANDLE_FLAG_INHERIT, 0);
}

// The UTF-16 form of UTF-8 `text`, which the tests always give in valid UTF-8.
std::wstring wide(const std::string& text) {
  std::wstring out;
  if (!windows::toUtf16(text, out)) throw std::runtime_error("not UTF-8: " + text);
  return out;
}

}  // namespace

std::string toolExecutable() {
  std::wstring path(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  const std::string self = windows::toUtf8(std::wstring_view(path.data(), n));
  return self.substr(0, self.find_last_of("\\/") + 1) + "pellucor.exe";
}

struct ToolProcess::Impl {
  void drain() {
    readReady(out, out_text);
    readReady(err, err_text);
  }

  HANDLE process = nullptr;
  HANDLE in = nullptr, out = nullptr, err = nullptr;
  bool ended = false;
  DWORD exit_code = 0;
  std::string out_text, err_text;
};

ToolProcess::ToolProcess(const ToolOptions& options) : impl_(std::make_unique<Impl>()) {
  Impl& p = *impl_;
  if (options.stdin_kind == Stdin::kTerminal || options.file_size_limit >= 0 ||
      options.unprivileged) {
    throw std::runtime_error("a terminal, a file-size limit or another user: not on Windows");
  }
  // Quoted in UTF-8 (the quoting is all ASCII), then started with the whole line in UTF-16, as a
  // shell starts a program with the names the player typed.
  std::string command_line = quoted(options.executable);
  for (const std::string& arg : options.args) command_line += " " + quoted(arg);
  std::wstring wide_line = wide(command_line);
  const std::wstring executable = wide(options.executable);
  const std::wstring cwd = wide(options.cwd);

  HANDLE child_in = nullptr, child_out = nullptr, child_err = nullptr;
  makePipe(p.out, child_out, false);
  makePipe(p.err, child_err, false);
  if (options.stdin_kind == Stdin::kPipe) {
    makePipe(child_in, p.in, true);
  } else {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    child_in = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr);
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_in;
  startup.hStdOutput = child_out;
  startup.hStdError = child_err;
  PROCESS_INFORMATION info{};
  const BOOL started =
      CreateProcessW(executable.c_str(), wide_line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                     nullptr, cwd.empty() ? nullptr : cwd.c_str(), &startup, &info);
  // Only the child holds its ends now, so its exit closes the pipes.
  closeHandle(child_in);
  closeHandle(child_out);
  closeHandle(child_err);
  if (started == 0) throw std::runtime_error("CreateProcess failed for " + options.executable);
  CloseHandle(info.hThread);
  p.process = info.hProcess;
}

ToolProcess::~ToolProcess() {
  Impl& p = *impl_;
  if (!p.ended && p.process != nullptr) {
    TerminateProcess(p.process, 1);
    WaitForSingleObject(p.process, INFINITE);
  }
  closeHandle(p.process);
  closeHandle(p.in);
  closeHandle(p.out);
  closeHandle(p.err);
}

bool ToolProcess::waitForOutput(const std::string& text, double seconds) {
  Impl& p = *impl_;
  const double deadline = now() + seconds;
  for (;;) {
    p.drain();
    if (p.out_text.find(text) != std::string::npos) return true;
    if (p.out == nullptr || now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void ToolProcess::type(const std::string& keys) {
  Impl& p = *impl_;
  DWORD written = 0;
  if (p.in != nullptr &&
      (WriteFile(p.in, keys.data(), static_cast<DWORD>(keys.size()), &written, nullptr) == 0 ||
       written != keys.size())) {
    throw std::runtime_error("write to the tool's input failed");
  }
}

void ToolProcess::closeInput() { closeHandle(impl_->in); }

bool ToolProcess::running() {
  Impl& p = *impl_;
  if (!p.ended && WaitForSingleObject(p.process, 0) == WAIT_OBJECT_0) {
    GetExitCodeProcess(p.process, &p.exit_code);
    p.ended = true;
  }
  return !p.ended;
}

ToolResult ToolProcess::finish(double seconds) {
  Impl& p = *impl_;
  const double deadline = now() + seconds;
  bool killed = false;
  for (;;) {
    p.drain();
    if (!running() && p.out == nullptr && p.err == nullptr) break;
    if (!p.ended && now() > deadline) {
      TerminateProcess(p.process, 1);
      WaitForSingleObject(p.process, INFINITE);
      p.ended = killed = true;
    }
    if (killed) break;  // what it wrote until now is all there is
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ToolResult result;
  result.exited = !killed;
  result.exit_status = result.exited ? static_cast<int>(p.exit_code) : -1;
  result.out = p.out_text;
  result.err = p.err_text;
  return result;
}

int ToolProcess::terminal() const { return -1; }

}  // namespace pellucor::testing
