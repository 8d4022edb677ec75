# SPDX-FileCopyrightText: 2026 The Pellucor authors
# SPDX-License-Identifier: MIT
# Cross-building for Linux on 64-bit ARM (arm64) with Debian's g++-aarch64-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(PELLUCOR_TRIPLE aarch64-linux-gnu)
set(PELLUCOR_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
