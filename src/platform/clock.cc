// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include <chrono>
#include <ctime>

#include "platform/platform.h"

namespace pellucor::platform {

// Wall-clock time in whole seconds, which can jump when the system clock is set.
std::int64_t secondsSinceEpoch() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Raw steady-clock ticks, whose unit depends on the library.
unsigned long long clockTicks() {
  return static_cast<unsigned long long>(
      std::chrono::steady_clock::now().time_since_epoch().count());
}

}  // namespace pellucor::platform
