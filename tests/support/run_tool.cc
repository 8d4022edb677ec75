// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "run_tool.h"

namespace pellucor::test {

std::vector<std::string> toolEmulator() {
#ifdef PELLUCOR_EMULATOR
  // A non-empty list also makes the POSIX finish() drop qemu's own signal line from the tool's
  // standard error.
  return {PELLUCOR_EMULATOR};
#else
  return {};
#endif
}

ToolResult runTool(const ToolOptions& options) {
  ToolProcess process(options);
  // A run past 30 seconds is killed and comes back with exited false and exit_status -1.
  return process.finish(30);
}

ToolResult runTool(const std::string& cwd, const std::vector<std::string>& args,
                   long file_size_limit) {
  ToolOptions options;
  options.cwd = cwd;
  options.args = args;
  // On Windows a limit of 0 or more makes the ToolProcess constructor throw; -1 passes.
  options.file_size_limit = file_size_limit;
  return runTool(options);
}

}  // namespace pellucor::test
