// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "no_memory.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace pellucor::test {

namespace {

std::atomic<bool> failing{false};

void* allocate(std::size_t size) noexcept {
  if (failing.load()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void* allocateOrThrow(std::size_t size) {
  void* p = allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

NoMemory::NoMemory() { failing.store(true); }
NoMemory::~NoMemory() { failing.store(false); }

}  // namespace pellucor::test

// Every form that the program may call, so that each allocation and its release meet in one
// allocator (a sanitizer's own forms would take a mix for a mismatch).
void* operator new(std::size_t size) { return pellucor::test::allocateOrThrow(size); }
void* operator new[](std::size_t size) { return pellucor::test::allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return pellucor::test::allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return pellucor::test::allocate(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
