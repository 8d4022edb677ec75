// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// Runs the built pellucor executable as a child process, the way a player runs it.
#ifndef PELLUCOR_TESTS_SUPPORT_RUN_TOOL_H_
#define PELLUCOR_TESTS_SUPPORT_RUN_TOOL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pellucor::test {

struct ToolResult {
  bool exited = false;          // false: killed by a signal, or by the time limit
  int exit_status = -1;         // when exited
  int signal = 0;               // POSIX: the signal that ended it, when it was not the time limit
  long long stdin_offset = -1;  // Stdin::kFile: how far into the file standard input was read
  std::string out;              // everything written to standard output
  std::string err;              // everything written to standard error
};

// How standard input is connected: the null device, a pipe, a file (ToolOptions::stdin_file,
// opened here and shared with the tool, as `< file` does), or (POSIX only) a terminal, or not at
// all (POSIX only: descriptor 0 closed, as `<&-` leaves it).
enum class Stdin : std::uint8_t { kNull, kPipe, kFile, kTerminal, kClosed };

// The built tool: on Windows the pellucor.exe beside the test binary.
std::string toolExecutable();
// What runs the built tool on this machine, before its path: in a cross build the emulator
// (qemu-user) that also runs these tests; empty where the tool runs by itself.
std::vector<std::string> toolEmulator();

struct ToolOptions {
  std::string cwd;
  std::string executable = toolExecutable();
  std::vector<std::string> args;  // after the program name
  // POSIX only: started as `emulator... executable args...`; a host program such as strace
  // needs none.
  std::vector<std::string> emulator = toolEmulator();
  Stdin stdin_kind = Stdin::kNull;
  std::string stdin_file;  // with Stdin::kFile
  // POSIX only, as Windows has none of these:
  long file_size_limit = -1;       // RLIMIT_FSIZE in bytes, SIGXFSZ at its default; -1: none
  bool unprivileged = false;       // run as nobody (uid and gid 65534) when started as root
  bool stdout_closed = false;      // standard output a pipe whose reading end is already closed
  bool stdout_to_pipe = false;     // with Stdin::kTerminal: standard output a pipe all the same
  bool stdin_nonblocking = false;  // standard input in non-blocking mode (O_NONBLOCK)
  // With Stdin::kTerminal: the terminal set as by `stty min 0`, where a read that finds nothing
  // typed returns at once.
  bool terminal_min_zero = false;
  std::vector<int> ignored_signals;  // ignored when the tool starts, as nohup leaves SIGHUP
  // With Stdin::kTerminal: the tool is a job in the terminal's foreground, in a process group of
  // its own under a session leader that waits for it as a shell does, so that SIGTSTP stops it
  // (a group without such a parent ignores it). sendSignal() reaches the tool itself.
  bool job_control = false;
  // With job_control: the job starts in the background, as `pellucor ... &` would, and stops when
  // it sets the terminal up (SIGTTOU) until toForeground(), as `fg`.
  bool in_background = false;
};

// A running tool. With Stdin::kTerminal, standard input and output are one pseudo-terminal.
// One implementation per platform (run_tool_posix.cc, run_tool_windows.cc).
class ToolProcess {
 public:
  explicit ToolProcess(const ToolOptions& options);
  ~ToolProcess();
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  // Reads standard output until it contains `text` or `seconds` pass; true when it does.
  bool waitForOutput(const std::string& text, double seconds);
  // Writes to standard input (the pipe or the terminal).
  void type(const std::string& keys);
  // Closes our end of the standard input pipe: the tool's input is then at its end.
  void closeInput();
  // True while the process has not ended.
  bool running();
  // Waits up to `seconds` for the end, killing the process after that; then collects the rest.
  ToolResult finish(double seconds);
  // The terminal's descriptor on the tool's side (Stdin::kTerminal only), to read its settings.
  int terminal() const;
  // POSIX only (run_tool_posix.cc):
  void sendSignal(int signal_number);
  int pid() const;  // the tool's, also under job control
  // With in_background: gives the job the terminal and continues it, as a shell's `fg` does.
  void toForeground();
  // With Stdin::kTerminal: closes the terminal's far side, as a closed window or a lost line
  // does, so that it hangs up.
  void hangUp();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Runs the tool to its end (at most 30 seconds) with standard input from /dev/null.
ToolResult runTool(const ToolOptions& options);
ToolResult runTool(const std::string& cwd, const std::vector<std::string>& args,
                   long file_size_limit = -1);

#ifndef _WIN32
// Runs the host's `program` (a full path, such as /usr/bin/setfacl) with `args` to its end;
// true when it ended with status 0.
inline bool hostProgramSucceeds(const std::string& program, const std::vector<std::string>& args) {
  ToolOptions options;
  options.cwd = "/";
  options.executable = program;
  options.args = args;
  options.emulator = {};
  const ToolResult result = runTool(options);
  return result.exited && result.exit_status == 0;
}
#endif

// Exit statuses of a child that could not set itself up (user or limits), enter its working
// directory or start the tool.
inline constexpr int kSetupFailed = 125;
inline constexpr int kChdirFailed = 126;
inline constexpr int kExecFailed = 127;

}  // namespace pellucor::test

#endif  // PELLUCOR_TESTS_SUPPORT_RUN_TOOL_H_
