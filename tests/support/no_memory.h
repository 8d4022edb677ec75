// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// Running out of memory on demand: the test binary's own operator new, which fails while a
// NoMemory exists and otherwise allocates as usual.
#ifndef PELLUCOR_TESTS_SUPPORT_NO_MEMORY_H_
#define PELLUCOR_TESTS_SUPPORT_NO_MEMORY_H_

namespace pellucor::test {

// While one exists, every allocation through operator new fails (std::bad_alloc, or nullptr for
// the nothrow forms). Nothing between its making and its end may need memory: build names and
// callbacks first.
class NoMemory {
 public:
  NoMemory();
  ~NoMemory();
  NoMemory(const NoMemory&) = delete;
  NoMemory& operator=(const NoMemory&) = delete;
};

}  // namespace pellucor::test

#endif  // PELLUCOR_TESTS_SUPPORT_NO_MEMORY_H_
