#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "driver/console.h"
#include "rom/output_file.h"

namespace pellucor {

namespace {

// Runs on a thread of its own when Ctrl-C, Ctrl-Break or the closing of the console arrives.
BOOL WINAPI onConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    removePendingOutput();
  }
  // Not handled: the next handler, the system's, ends the process as the event would have.
  return FALSE;
}

}  // namespace

void useExactStandardOutput() {
  // The messages already hold their "\r\n"; text mode would make that "\r\r\n".
  (void)_setmode(_fileno(stdout), _O_BINARY);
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
