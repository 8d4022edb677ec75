# SPDX-FileCopyrightText: 2026 The Pellucor authors
# SPDX-License-Identifier: MIT
# Cross-building for Linux on 32-bit ARM with hardware floating point (armhf), with Debian's
# g++-arm-linux-gnueabihf.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(PELLUCOR_TRIPLE arm-linux-gnueabihf)
set(PELLUCOR_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
