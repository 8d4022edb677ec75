// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include <windows.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "console_run_windows.h"
#include "platform/utf16_windows.h"
#include "run_tool.h"

namespace pellucor::test {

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

// The command line that starts `executable` with `args`: quoted in UTF-8 (the quoting is all
// ASCII), then the whole line in UTF-16, as a shell starts a program with the names typed.
std::wstring commandLine(const std::string& executable, const std::vector<std::string>& args) {
  std::string line = quoted(executable);
  for (const std::string& arg : args) line += " " + quoted(arg);
  return wide(line);
}

// A handle to the console this process is attached to, its screen or its input.
HANDLE openConsole(const wchar_t* name) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherit, OPEN_EXISTING, 0, nullptr);
}

// Out of this process's console while it lives: the test takes part in the tool's console to
// read it or to send it Ctrl-C, and its own standard handles go back after.
class AwayFromOwnConsole {
 public:
  AwayFromOwnConsole()
      : saved_{GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
               GetStdHandle(STD_ERROR_HANDLE)} {
    (void)FreeConsole();
  }
  ~AwayFromOwnConsole() {
    (void)FreeConsole();
    SetStdHandle(STD_INPUT_HANDLE, saved_[0]);
    SetStdHandle(STD_OUTPUT_HANDLE, saved_[1]);
    SetStdHandle(STD_ERROR_HANDLE, saved_[2]);
  }
  AwayFromOwnConsole(const AwayFromOwnConsole&) = delete;
  AwayFromOwnConsole& operator=(const AwayFromOwnConsole&) = delete;

 private:
  HANDLE saved_[3];
};

// Starts the tool in `cwd` with `args` in a console of its own, without a window (one Wine can
// make without a display; to the tool the same as Explorer's window).
PROCESS_INFORMATION startInOwnConsole(const std::string& cwd,
                                      const std::vector<std::string>& args) {
  const std::wstring executable = wide(toolExecutable());
  std::wstring line = commandLine(toolExecutable(), args);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION tool{};
  if (CreateProcessW(executable.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                     nullptr, wide(cwd).c_str(), &startup, &tool) == 0) {
    throw std::runtime_error("CreateProcess failed for the tool");
  }
  CloseHandle(tool.hThread);
  return tool;
}

// Waits up to `seconds` for `process` to end, and ends it otherwise; true and its status in
// `code` when it ended by itself. Closes `process`.
bool endedWithin(HANDLE process, double seconds, unsigned long& code) {
  const bool ended =
      WaitForSingleObject(process, static_cast<DWORD>(seconds * 1000)) == WAIT_OBJECT_0;
  DWORD status = 0;
  if (!ended) {
    TerminateProcess(process, 1);
    WaitForSingleObject(process, INFINITE);
  } else {
    GetExitCodeProcess(process, &status);
  }
  code = status;
  CloseHandle(process);
  return ended;
}

// Attaches this process to the console of `process_id`, which that process may still be
// making as it starts.
bool attachToConsoleOf(DWORD process_id, double seconds) {
  const double deadline = now() + seconds;
  while (AttachConsole(process_id) == 0) {
    if (now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The rows of the screen `console` down to its cursor, each without its trailing blanks.
std::string screenText(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(console, &info) == 0) return "";
  std::wstring text;
  std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
  for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
    DWORD read = 0;
    if (ReadConsoleOutputCharacterW(console, row.data(), static_cast<DWORD>(row.size()),
                                    COORD{0, y}, &read) == 0) {
      return "";
    }
    std::wstring_view cells(row.data(), read);
    const std::size_t end = cells.find_last_not_of(L' ');
    text.append(cells.substr(0, end == std::wstring_view::npos ? 0 : end + 1));
    text += L'\n';
  }
  return windows::toUtf8(text);
}

// Types one key into the console `input`.
void typeKey(HANDLE input) {
  INPUT_RECORD records[2]{};
  for (int i = 0; i < 2; ++i) {
    records[i].EventType = KEY_EVENT;
    records[i].Event.KeyEvent.bKeyDown = i == 0 ? TRUE : FALSE;
    records[i].Event.KeyEvent.wRepeatCount = 1;
    records[i].Event.KeyEvent.wVirtualKeyCode = 'X';
    records[i].Event.KeyEvent.uChar.UnicodeChar = L'x';
  }
  DWORD written = 0;
  if (WriteConsoleInputW(input, records, 2, &written) == 0 || written != 2) {
    throw std::runtime_error("WriteConsoleInput failed");
  }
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
  HANDLE stdin_file = nullptr;  // Stdin::kFile: our handle of the file, sharing its position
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
  std::wstring wide_line = commandLine(options.executable, options.args);
  const std::wstring executable = wide(options.executable);
  const std::wstring cwd = wide(options.cwd);

  HANDLE child_in = nullptr, child_out = nullptr, child_err = nullptr;
  makePipe(p.out, child_out, false);
  makePipe(p.err, child_err, false);
  if (options.stdin_kind == Stdin::kPipe) {
    makePipe(child_in, p.in, true);
  } else if (options.stdin_kind == Stdin::kFile) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    p.stdin_file = CreateFileW(wide(options.stdin_file).c_str(), GENERIC_READ, FILE_SHARE_READ,
                               &inherit, OPEN_EXISTING, 0, nullptr);
    if (p.stdin_file == INVALID_HANDLE_VALUE) {
      throw std::runtime_error("cannot open " + options.stdin_file);
    }
    child_in = p.stdin_file;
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
  if (child_in != p.stdin_file) closeHandle(child_in);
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
  closeHandle(p.stdin_file);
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
  LARGE_INTEGER position{};
  if (p.stdin_file != nullptr && SetFilePointerEx(p.stdin_file, {}, &position, FILE_CURRENT) != 0) {
    result.stdin_offset = position.QuadPart;
  }
  return result;
}

int ToolProcess::terminal() const { return -1; }

ConsoleRun runInConsole(ConsoleKind kind, const std::string& cwd,
                        const std::vector<std::string>& args) {
  const AwayFromOwnConsole away;
  PROCESS_INFORMATION tool{};
  HANDLE screen = nullptr, input = nullptr;
  ConsoleRun run;
  const auto ended = [&tool](double seconds) {
    return WaitForSingleObject(tool.hProcess, static_cast<DWORD>(seconds * 1000)) == WAIT_OBJECT_0;
  };
  if (kind == ConsoleKind::kShared) {
    // A console made by another program, kept by this one: the tool shares it with this process,
    // as with a command prompt, and is the only one that reads its keys.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION maker{};
    std::wstring maker_line = L"cmd.exe /c pause >NUL";
    if (CreateProcessW(nullptr, maker_line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                       nullptr, nullptr, &startup, &maker) == 0) {
      throw std::runtime_error("no program to make a console");
    }
    const bool attached = attachToConsoleOf(maker.dwProcessId, 30);
    TerminateProcess(maker.hProcess, 0);
    WaitForSingleObject(maker.hProcess, INFINITE);
    CloseHandle(maker.hProcess);
    CloseHandle(maker.hThread);
    if (!attached) throw std::runtime_error("AttachConsole failed");
    screen = openConsole(L"CONOUT$");
    input = openConsole(L"CONIN$");
    STARTUPINFOW shared = startup;
    shared.dwFlags = STARTF_USESTDHANDLES;
    shared.hStdInput = input;
    shared.hStdOutput = screen;
    shared.hStdError = screen;
    const std::wstring executable = wide(toolExecutable());
    std::wstring line = commandLine(toolExecutable(), args);
    if (CreateProcessW(executable.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       wide(cwd).c_str(), &shared, &tool) == 0) {
      throw std::runtime_error("CreateProcess failed for the tool");
    }
    CloseHandle(tool.hThread);
    // Until it ends by itself or shows its prompt.
    const double deadline = now() + 15;
    while (!ended(0.02) &&
           screenText(screen).find("(Press any key to quit.)") == std::string::npos &&
           now() < deadline) {
    }
    run.waited_for_key = !ended(0.5);
  } else {
    tool = startInOwnConsole(cwd, args);
    // Joining its console earlier would make it shared in the tool's eyes. A run takes a tenth
    // of a second at most, so a tool still there after five seconds (room for a slow start
    // under Wine on a loaded machine) waits for its key; one that ended took its console, and
    // all it showed, with it.
    run.waited_for_key = !ended(5) && attachToConsoleOf(tool.dwProcessId, 10);
    if (run.waited_for_key) {
      screen = openConsole(L"CONOUT$");
      input = openConsole(L"CONIN$");
    }
  }
  if (run.waited_for_key) typeKey(input);
  unsigned long code = 0;
  run.exited = endedWithin(tool.hProcess, 10, code);
  if (run.exited) run.exit_status = static_cast<int>(code);
  if (screen != nullptr) run.screen = screenText(screen);
  closeHandle(screen);
  closeHandle(input);
  return run;
}

InterruptedRun interruptInConsole(const std::string& cwd, const std::vector<std::string>& args,
                                  const std::string& appears) {
  const std::wstring pattern = wide(cwd + "\\" + appears + "*");
  const AwayFromOwnConsole away;
  const PROCESS_INFORMATION tool = startInOwnConsole(cwd, args);
  InterruptedRun run;
  const double deadline = now() + 30;
  bool there = false;
  while (!there && now() < deadline && WaitForSingleObject(tool.hProcess, 0) == WAIT_TIMEOUT) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    there = search != INVALID_HANDLE_VALUE;
    if (there) FindClose(search);
  }
  // Joined only now, so that the tool saw a console of its own; this process lets Ctrl-C pass
  // by, and the tool alone answers it.
  if (there && attachToConsoleOf(tool.dwProcessId, 10)) {
    (void)SetConsoleCtrlHandler(nullptr, TRUE);
    run.interrupted = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
  }
  run.exited = endedWithin(tool.hProcess, 20, run.exit_code);
  (void)SetConsoleCtrlHandler(nullptr, FALSE);
  return run;
}

}  // namespace pellucor::test
