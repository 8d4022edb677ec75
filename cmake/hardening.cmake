# SPDX-FileCopyrightText: 2026 The Pellucor authors
# SPDX-License-Identifier: MIT
# The packages' build: static, so that a binary needs nothing of the system, and hardened as
# distributions build theirs (Debian's dpkg-buildflags with hardening=+all): position
# independent (static-pie), stack canaries, FORTIFY, stack-clash probes, CET's instructions on
# x86-64, read-only relocations bound at start, a stack that cannot run code. Included by the
# top CMakeLists.txt before any target, for every target of the build; each flag is checked
# against the toolchain and left out, with a note, where it cannot be had.
include(CheckCXXSourceCompiles)

# check_hardening(RESULT COMPILE_OPTIONS LINK_OPTIONS): RESULT is true when a small program that
# copies into a buffer and prints builds with those options and without a warning.
function(check_hardening result compile_options link_options)
  set(CMAKE_REQUIRED_FLAGS "-Werror")
  set(CMAKE_REQUIRED_DEFINITIONS "")
  set(CMAKE_REQUIRED_LINK_OPTIONS ${link_options})
  string(REPLACE ";" " " compile_options "${compile_options}")
  string(APPEND CMAKE_REQUIRED_FLAGS " ${compile_options}")
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles([[
    #include <cstdio>
    #include <cstring>
    int main(int argc, char** argv) {
      char copy[32];
      std::strncpy(copy, argc > 1 ? argv[1] : "", sizeof copy - 1);
      copy[sizeof copy - 1] = 0;
      std::puts(copy);
      return 0;
    }]] ${result}
    # ld warns, without failing, of an option it does not have for the target (such as
    # "-z pack-relative-relocs ignored").
    FAIL_REGEX "[Ww]arning")
  set(${result} ${${result}} PARENT_SCOPE)
endfunction()

# -fPIE as well as Debian's default: another compiler may not default to it.
set(pellucor_hardening_compile -fPIE -fstack-protector-strong -fstack-clash-protection)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  list(APPEND pellucor_hardening_compile -fcf-protection)
endif()
set(pellucor_hardening_link -Wl,-z,relro,-z,now,-z,noexecstack)

# FORTIFY level 3 (checks with sizes known only at run time too) needs GCC 12 or clang 9 over
# glibc 2.34; glibc warns and falls back to 2 on older compilers.
check_hardening(PELLUCOR_HAS_FORTIFY_3
  "${pellucor_hardening_compile};-O2;-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=3" "")
if(PELLUCOR_HAS_FORTIFY_3)
  list(APPEND pellucor_hardening_compile -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3)
else()
  message(STATUS "Hardening: this compiler has no _FORTIFY_SOURCE=3; the build uses 2")
  list(APPEND pellucor_hardening_compile -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
endif()

# static-pie needs a C library built for it (rcrt1.o): Debian's for amd64 and arm64 are, its
# armhf one is not, so that binary stays static at fixed addresses.
check_hardening(PELLUCOR_HAS_STATIC_PIE "${pellucor_hardening_compile}" "-static-pie")
if(PELLUCOR_HAS_STATIC_PIE)
  list(APPEND pellucor_hardening_link -static-pie)
else()
  message(STATUS "Hardening: this toolchain cannot link static-pie; the tool is linked -static")
  list(APPEND pellucor_hardening_link -static)
endif()

# Relative relocations packed (DT_RELR): the start-up of a static-pie binary applies far fewer.
# binutils 2.40 has them for x86 and ignores them elsewhere.
if(PELLUCOR_HAS_STATIC_PIE)
  check_hardening(PELLUCOR_HAS_PACKED_RELOCATIONS "${pellucor_hardening_compile}"
    "-static-pie;-Wl,-z,pack-relative-relocs")
  if(PELLUCOR_HAS_PACKED_RELOCATIONS)
    list(APPEND pellucor_hardening_link -Wl,-z,pack-relative-relocs)
  endif()
endif()

add_compile_options(${pellucor_hardening_compile})
add_link_options(${pellucor_hardening_link})
message(STATUS "Hardening: compile ${pellucor_hardening_compile}")
message(STATUS "Hardening: link ${pellucor_hardening_link}")
