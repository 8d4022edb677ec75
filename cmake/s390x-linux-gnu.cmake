# SPDX-FileCopyrightText: 2026 The Pellucor authors
# SPDX-License-Identifier: MIT
# Cross-building for Linux on IBM Z (s390x), a big-endian machine, with Debian's
# g++-s390x-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(PELLUCOR_TRIPLE s390x-linux-gnu)
set(PELLUCOR_QEMU qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
