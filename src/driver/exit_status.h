// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The tool's exit statuses.
#ifndef PELLUCOR_DRIVER_EXIT_STATUS_H_
#define PELLUCOR_DRIVER_EXIT_STATUS_H_

namespace pellucor {

enum ExitStatus : int {  // NOLINT(performance-enum-size): main returns it as its int
  kExitSuccess = 0,  // all three outputs written, or --help or --version
  kExitFailure = 1,  // the input could not be opened or read, or an output not written or confirmed
  kExitUsage = 2,    // no input path
};

}  // namespace pellucor

#endif  // PELLUCOR_DRIVER_EXIT_STATUS_H_
