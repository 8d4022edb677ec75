// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The system's own calls that the platform layer makes, each through one table, so that a test
// can make any of them fail (or come back short, or be interrupted) inside its own process: it
// puts a function of its own in an entry and the system's back afterwards. The program never
// changes the table. Included by the platform layer and the tests only.
#ifndef PELLUCOR_PLATFORM_SYSTEM_CALLS_H_
#define PELLUCOR_PLATFORM_SYSTEM_CALLS_H_

#ifdef _WIN32
#include <windows.h>

#include <cstdint>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace pellucor::platform {

#ifdef _WIN32
struct SystemCalls {
  HANDLE(WINAPI* create_file)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
  BOOL(WINAPI* close_handle)(HANDLE);
  BOOL(WINAPI* file_information)(HANDLE, LPBY_HANDLE_FILE_INFORMATION);
  DWORD(WINAPI* file_type)(HANDLE);
  BOOL(WINAPI* file_size)(HANDLE, PLARGE_INTEGER);
  DWORD(WINAPI* file_attributes)(LPCWSTR);
  BOOL(WINAPI* flush_file_buffers)(HANDLE);
  BOOL(WINAPI* move_file)(LPCWSTR, LPCWSTR, DWORD);
  BOOL(WINAPI* delete_file)(LPCWSTR);
  int (*open_osfhandle)(std::intptr_t, int);
  int (*close)(int);
  int (*read)(int, void*, unsigned);
  int (*write)(int, const void*, unsigned);
  long long (*seek)(int, long long, int);
  BOOL(WINAPI* file_security)(LPCWSTR, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR, DWORD, LPDWORD);
  BOOL(WINAPI* set_object_security)(HANDLE, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR);
  HANDLE(WINAPI* find_first_file)(LPCWSTR, LPWIN32_FIND_DATAW);
  BOOL(WINAPI* find_next_file)(HANDLE, LPWIN32_FIND_DATAW);
  BOOL(WINAPI* find_close)(HANDLE);
  BOOL(WINAPI* volume_information)(HANDLE, LPWSTR, DWORD, LPDWORD, LPDWORD, LPDWORD, LPWSTR, DWORD);
};
#else
struct SystemCalls {
  int (*open)(const char*, int, ...);
  int (*fcntl)(int, int, ...);
  int (*close)(int);
  int (*stat)(const char*, struct stat*);
  int (*lstat)(const char*, struct stat*);
  int (*fstat)(int, struct stat*);
  int (*faccessat)(int, const char*, int, int);
  int (*fchmod)(int, mode_t);
  int (*fchown)(int, uid_t, gid_t);
  int (*fdatasync)(int);
  int (*fsync)(int);
  int (*rename)(const char*, const char*);
  int (*unlink)(const char*);
  ssize_t (*pread)(int, void*, size_t, off_t);
  ssize_t (*pwrite)(int, const void*, size_t, off_t);
  ssize_t (*write)(int, const void*, size_t);
  ssize_t (*copy_file_range)(int, loff_t*, int, loff_t*, size_t, unsigned);
  ssize_t (*llistxattr)(const char*, char*, size_t);
  ssize_t (*lgetxattr)(const char*, const char*, void*, size_t);
  int (*fsetxattr)(int, const char*, const void*, size_t, int);
  int (*fremovexattr)(int, const char*);
  DIR* (*opendir)(const char*);
  struct dirent* (*readdir)(DIR*);
  int (*closedir)(DIR*);
};
#endif

// The calls the platform layer makes: the system's own, unless a test has put one in.
extern SystemCalls system_calls;

}  // namespace pellucor::platform

#endif  // PELLUCOR_PLATFORM_SYSTEM_CALLS_H_
