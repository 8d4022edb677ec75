// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// Standard output and the key press that ends a run; one implementation per platform.
#ifndef PELLUCOR_PLATFORM_CONSOLE_H_
#define PELLUCOR_PLATFORM_CONSOLE_H_

#include <string>

namespace pellucor {

// Makes standard output carry exactly the bytes the program writes, with no line ends added or
// translated. Call before anything is written.
void useExactStandardOutput();

// Sets up how the run meets signals (console events on Windows). Every signal that would end
// the process and can be caught (an interrupt, a termination, a hang-up, a quit, the user and
// timer signals, and the like) removes the output file being written and puts the terminal back
// if the key wait changed it, then ends the process as that signal would have; one that was
// ignored when the process started stays ignored. A closed standard output and a file-size
// limit no longer end the process: the writes fail and are reported. On Windows, Ctrl-C,
// Ctrl-Break, the closing of the console and the end of the session remove the output file being
// written, put the console's code page back and end the process with STATUS_CONTROL_C_EXIT.
// Call first.
void handleInterruptions();

// Waits for one key press. On a terminal (a console on Windows): one key, without Enter and without
// echo, all the bytes it sends taken, with the terminal's settings restored afterwards; stopped
// and continued meanwhile, it takes its settings again.
// Otherwise: one byte of standard input, waited for also when standard input does not block.
// Returns at once when standard input is closed or at its end.
void waitForKeyPress();

// What the system tells about the console the tool was started in.
struct ConsoleFacts {
  unsigned long attached_processes = 0;  // the processes attached to it, this one included
  bool input_is_console = false;         // standard input reads from it
  bool output_is_console = false;        // standard output writes to it
};

// The facts of this run: all zero and false where there is no console (on POSIX, always).
ConsoleFacts consoleFacts();

// True when the console window is the tool's own and closes with it: no other program shares
// it (the tool was started from Explorer, by a double-click or a drop), and the tool both shows
// its messages there and reads the key there. A command prompt, a script or redirected input or
// output share the console or bypass it, and are false.
inline bool ownsConsoleWindow(const ConsoleFacts& facts) {
  return facts.attached_processes == 1 && facts.input_is_console && facts.output_is_console;
}

// The absolute path of the current directory in UTF-8, for a window of the tool's own to tell the
// player where the files went; empty when the system cannot tell it, and always on POSIX, where
// the tool never has a window of its own.
std::string currentFolder();

}  // namespace pellucor

#endif  // PELLUCOR_PLATFORM_CONSOLE_H_
