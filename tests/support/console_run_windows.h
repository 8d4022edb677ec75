// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// Runs the built pellucor.exe in a console, the way a player meets it on Windows, and reads back
// what the console shows. Windows only; implemented in run_tool_windows.cc.
#ifndef PELLUCOR_TESTS_SUPPORT_CONSOLE_RUN_WINDOWS_H_
#define PELLUCOR_TESTS_SUPPORT_CONSOLE_RUN_WINDOWS_H_

#include <string>
#include <vector>

namespace pellucor::test {

// Whose console the tool runs in; its standard handles are that console's either way.
enum class ConsoleKind {
  kOwn,     // one made for it alone, as Explorer makes for a double-click or a drop
  kShared,  // one that another program holds and goes on holding, as a command prompt does
};

struct ConsoleRun {
  // Still running when a run would long have ended (in a shared console: half a second after
  // its prompt showed; in its own: two seconds after its start), then ended by a key typed into
  // the console. The screen of a console of its own can be read only then: this process cannot
  // join that console earlier without sharing it, nor after the console went with the tool.
  bool waited_for_key = false;
  bool exited = false;  // ended within the time limit, by itself or after the key
  int exit_status = -1;
  std::string screen;  // the console's rows in UTF-8 without trailing blanks, '\n' after each
};

// Runs the tool in `cwd` with `args` (after the program name) in a console of `kind`.
ConsoleRun runInConsole(ConsoleKind kind, const std::string& cwd,
                        const std::vector<std::string>& args);

struct InterruptedRun {
  bool interrupted = false;  // Ctrl-C was sent while the file was there
  bool exited = false;       // ended within the time limit
  unsigned long exit_code = 0;
};

// Runs the tool in `cwd` with `args` in a console of its own, waits until a file whose name
// begins with `appears` is in `cwd`, and then sends Ctrl-C to that console, as a key typed there
// or another program attached to it would.
InterruptedRun interruptInConsole(const std::string& cwd, const std::vector<std::string>& args,
                                  const std::string& appears);

}  // namespace pellucor::test

#endif  // PELLUCOR_TESTS_SUPPORT_CONSOLE_RUN_WINDOWS_H_
