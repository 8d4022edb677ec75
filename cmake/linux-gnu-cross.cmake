# SPDX-FileCopyrightText: 2026 The Pellucor authors
# SPDX-License-Identifier: MIT
# Cross-building for Linux on another processor with Debian's cross compilers
# (g++-TRIPLE), static binaries, run on this machine under qemu-user (qemu-user-static).
# Included by the toolchain file of each target, which sets PELLUCOR_TRIPLE, PELLUCOR_QEMU and
# CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${PELLUCOR_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${PELLUCOR_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${PELLUCOR_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static: the binary needs nothing of the target's system, and qemu-user runs it without the
# target's libraries. A hardened build links static-pie instead (cmake/hardening.cmake), which
# cannot be mixed with -static.
if(NOT PELLUCOR_HARDENED)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endif()

find_program(PELLUCOR_QEMU_PROGRAM ${PELLUCOR_QEMU})
if(PELLUCOR_QEMU_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${PELLUCOR_QEMU_PROGRAM}")
endif()
