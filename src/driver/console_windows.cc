#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "driver/console.h"
#include "rom/output_file.h"

namespace pellucor {

namespace {

// The console's output code page before the run changed it; 0 while it is unchanged. The console
// belongs to every program attached to it, so the change must not outlast the run.
std::atomic<UINT> saved_output_code_page{0};

void restoreOutputCodePage() {
  const UINT code_page = saved_output_code_page.exchange(0);
  if (code_page != 0) (void)SetConsoleOutputCP(code_page);
}

// Runs on a thread of its own when Ctrl-C, Ctrl-Break or the closing of the console arrives.
BOOL WINAPI onConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    removePendingOutput();
    restoreOutputCodePage();
  }
  // Not handled: the next handler, the system's, ends the process as the event would have.
  return FALSE;
}

}  // namespace

void useExactStandardOutput() {
  // The messages already hold their "\r\n"; text mode would make that "\r\r\n".
  (void)_setmode(_fileno(stdout), _O_BINARY);
  // A file or a pipe gets the bytes, paths in UTF-8. A console shows bytes in its output code
  // page, so for the run that is UTF-8 too, and a name shows as it was typed.
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (out == nullptr || out == INVALID_HANDLE_VALUE || GetConsoleMode(out, &mode) == 0) return;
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
  DWORD mode = 0;
  // Only a console has a console mode: the NUL device passes _isatty, but not this.
  if (in != nullptr && in != INVALID_HANDLE_VALUE && GetConsoleMode(in, &mode) != 0) {
    // One key, unechoed and without Enter; Ctrl-C arrives as a key too.
    (void)_getch();
    return;
  }
  // A pipe or a file: one byte, or nothing at its end or when there is no input at all.
  unsigned char byte = 0;
  DWORD read = 0;
  if (in != nullptr && in != INVALID_HANDLE_VALUE) (void)ReadFile(in, &byte, 1, &read, nullptr);
}

}  // namespace pellucor
