// Standard output and the key press that ends a run; one implementation per platform.
#ifndef PELLUCOR_DRIVER_CONSOLE_H_
#define PELLUCOR_DRIVER_CONSOLE_H_

namespace pellucor {

// Makes standard output carry exactly the bytes the program writes, with no line ends added or
// translated. Call before anything is written.
void useExactStandardOutput();

// Sets up how the run meets signals (console events on Windows). Every signal that would end
// the process and can be caught (an interrupt, a termination, a hang-up, a quit, the user and
// timer signals, and the like) removes the output file being written and puts the terminal back
// if the key wait changed it, then ends the process as that signal would have; one that was
// ignored when the process started stays ignored. A closed standard output and a file-size
// limit no longer end the process: the writes fail and are reported. Call first.
void handleInterruptions();

// Waits for one key press. On a terminal (a console on Windows): one key, without Enter and without
// echo, all the bytes it sends taken, with the terminal's settings restored afterwards.
// Otherwise: one byte of standard input, waited for also when standard input does not block.
// Returns at once when standard input is closed or at its end.
void waitForKeyPress();

}  // namespace pellucor

#endif  // PELLUCOR_DRIVER_CONSOLE_H_
