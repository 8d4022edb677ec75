// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "platform/output_file.h"
#include "platform/platform.h"
#include "platform/utf16_windows.h"

namespace pellucor {

namespace {

// Room for all a run prints: each message names the input at most once, and a command line (so
// the input's name) holds at most 32,767 UTF-16 units, three bytes each at most in UTF-8.
constexpr std::size_t kConsoleBufferSize = std::size_t{1} << 20;

// Only a console has a console mode: the NUL device passes _isatty, but not this.
bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// The console's output code page before the run changed it; 0 while it is unchanged. The console
// belongs to every program attached to it, so the change must not outlast the run.
std::atomic<UINT> saved_output_code_page{0};

void restoreOutputCodePage() {
  const UINT code_page = saved_output_code_page.exchange(0);
  if (code_page != 0) (void)SetConsoleOutputCP(code_page);
}

// Runs on a thread of its own when Ctrl-C, Ctrl-Break, the closing of the console, or the end of
// the session arrives, while the run goes on. It holds the temporaries' lock from the moment the
// run is between two steps of a temporary to the process's end, so the temporary it removes is
// the last one, then ends the process itself, with the status the system's own handler gives.
BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  platform::lockTemporaries();
  removePendingOutput();
  restoreOutputCodePage();
  // Not ExitProcess: that would run the C runtime's exit code, which may wait for a lock the
  // run's thread holds. Buffered messages are lost, as when a signal ends the tool on POSIX.
  (void)TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

}  // namespace

void useExactStandardOutput() {
  // The messages already hold their "\r\n"; text mode would make that "\r\r\n".
  (void)_setmode(_fileno(stdout), _O_BINARY);
  // A file or a pipe gets the bytes, paths in UTF-8. A console shows bytes in its output code
  // page, so for the run that is UTF-8 too, and a name shows as it was typed.
  if (!isConsole(GetStdHandle(STD_OUTPUT_HANDLE))) return;
  // The C runtime would hand an unbuffered console the bytes one at a time, and the console
  // cannot decode a character split across writes. Buffered, everything goes out in one write
  // when the tool flushes before a key wait or at its exit, and names show as typed.
  (void)std::setvbuf(stdout, nullptr, _IOFBF, kConsoleBufferSize);
  const UINT code_page = GetConsoleOutputCP();
  if (code_page == 0 || code_page == CP_UTF8) return;
  // Noted before the change, so that an event arriving in between still puts it back.
  saved_output_code_page.store(code_page);
  if (SetConsoleOutputCP(CP_UTF8) == 0) {
    saved_output_code_page.store(0);
    return;
  }
  (void)std::atexit(restoreOutputCodePage);
}

void handleInterruptions() { (void)SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

void waitForKeyPress() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (isConsole(in)) {
    // One key, unechoed and without Enter; Ctrl-C arrives as a key too.
    (void)_getch();
    return;
  }
  // A pipe or a file: one byte, or nothing at its end or when there is no input at all.
  unsigned char byte = 0;
  DWORD read = 0;
  if (in != nullptr && in != INVALID_HANDLE_VALUE) (void)ReadFile(in, &byte, 1, &read, nullptr);
}

ConsoleFacts consoleFacts() {
  ConsoleFacts facts;
  // Room for two is enough to tell one from more; the count is the whole list's length.
  DWORD processes[2];
  facts.attached_processes = GetConsoleProcessList(processes, 2);
  facts.input_is_console = isConsole(GetStdHandle(STD_INPUT_HANDLE));
  facts.output_is_console = isConsole(GetStdHandle(STD_OUTPUT_HANDLE));
  return facts;
}

std::string currentFolder() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return {};
  std::wstring folder(size, L'\0');
  const DWORD length = GetCurrentDirectoryW(size, folder.data());
  if (length == 0 || length >= size) return {};
  folder.resize(length);
  return windows::toUtf8(folder);
}

}  // namespace pellucor
