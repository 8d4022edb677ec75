// The key press that ends a run.
#ifndef PELLUCOR_DRIVER_CONSOLE_H_
#define PELLUCOR_DRIVER_CONSOLE_H_

namespace pellucor {

// Waits for one key press. On a terminal: one key, without Enter and without echo, with the
// terminal's settings restored afterwards. Otherwise: one byte of standard input. Returns at once
// when standard input is closed or at its end.
void waitForKeyPress();

}  // namespace pellucor

#endif  // PELLUCOR_DRIVER_CONSOLE_H_
