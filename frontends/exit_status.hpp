// How a run ends: the process exit statuses, and the Halt a front end throws to end a run early.
#pragma once

#include <string>

namespace frontend {

namespace exit_status {
inline constexpr int ok = 0;               // the main procedure returned
inline constexpr int unhandled_error = 1;  // an error left the main procedure
inline constexpr int bad_setting = 2;      // a bad setting, or no display for the window
inline constexpr int out_of_keys = 3;      // waiting for a keystroke that can never come
inline constexpr int window_closed = 4;    // the window was closed
inline constexpr int output_failed = 5;    // a screenshot, the trace or standard output could
                                           // not be written completely (where 0 would be)
inline constexpr int trace_differs = 6;    // VGA_EXPECT_TRACE: an operation differs from the
                                           // stored trace's, or the run ended before its last
inline constexpr int interrupted = 130;    // Ctrl+C (SIGINT)
}  // namespace exit_status

// Thrown by a front end, out of the machine's host calls and past the program, to end the run
// with `status`: the window was closed, Ctrl+C, or a headless run waits for a keystroke that no
// script provides. Not an error of the program's own, so it derives from no standard exception.
struct Halt {
  int status = exit_status::ok;
  std::string message;
};

}  // namespace frontend
