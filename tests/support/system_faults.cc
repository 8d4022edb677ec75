// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "system_faults.h"

#include <filesystem>
#include <utility>

#include "platform/platform.h"
#include "test_image.h"

namespace pellucor::test {

namespace {

struct State {
  bool active = false;
  int nth = 0;  // the call that fails, 0 for every one; -1 for none (watched only)
  int calls = 0;
  std::function<void(const std::string&)> before;
};

State states[static_cast<int>(Call::kRead) + 1];

State& stateOf(Call call) { return states[static_cast<int>(call)]; }

// Taken before the first fault puts a hook in: the table as the program has it.
const platform::SystemCalls saved_calls = platform::system_calls;

void start(Call call, int nth, std::function<void(const std::string&)> before) {
  stateOf(call) = State{true, nth, 0, std::move(before)};
  faults::route(call, true);
}

}  // namespace

namespace faults {

const platform::SystemCalls& systemCalls() { return saved_calls; }

bool strikes(Call call, const std::string& path) {
  State& state = stateOf(call);
  if (!state.active) return false;
  ++state.calls;
  if (state.before) state.before(path);
  return state.nth == 0 || state.calls == state.nth;
}

}  // namespace faults

Fault::Fault(Call call, int nth) : call_(call) { start(call, nth, nullptr); }

Fault::Fault(Call call, std::function<void(const std::string& path)> before) : call_(call) {
  start(call, -1, std::move(before));
}

Fault::~Fault() {
  faults::route(call_, false);
  stateOf(call_) = State{};
}

int Fault::calls() const { return stateOf(call_).calls; }

int nextDescriptor(const TempDir& dir) {
  const std::string probe = dir.file("probe");
  if (!std::filesystem::exists(probe)) (void)writeFileBytes(probe, {'p'});
  const int fd = platform::openForReading(probe.c_str());
  if (fd >= 0) (void)platform::closeFile(fd);
  return fd;
}

}  // namespace pellucor::test
