// The entry point of a program built on the graphics library.
//
//   #include "frontends/run/run.hpp"
//   void MY_PROGRAM();                       // the program's main procedure
//   int main() { return frontend::run(MY_PROGRAM); }
//
// run() reads the machine's settings from the environment (VGA_DISPLAY, VGA_KEYS,
// VGA_SCREENSHOT, VGA_TRACE, VGA_ADAPTER, VGA_TRANSFER_BUFFER, VGA_START_MODE), builds the
// modelled PC, attaches it to the platform operations, shows it in a window or runs headless,
// runs the main procedure, and reports how the run ended.
#pragma once

#include "pc/settings.hpp"

namespace frontend {

// Process exit statuses of a run.
namespace exit_status {
inline constexpr int ok = 0;               // the main procedure returned
inline constexpr int unhandled_error = 1;  // an error left the main procedure
inline constexpr int bad_setting = 2;      // a bad setting, or no display for the window
inline constexpr int out_of_keys = 3;      // headless: waiting for a keystroke none is left for
inline constexpr int window_closed = 4;    // the window was closed
inline constexpr int interrupted = 130;    // Ctrl+C (SIGINT)
}  // namespace exit_status

// Runs `program` on the machine that `environment`'s settings describe and returns the exit
// status. When an exception leaves `program`, writes a line feed, "raised ", its what() and a
// line feed on standard output, flushes it and ends the process at once with status 1, without
// finalisation. A bad setting is reported on standard error before anything runs (status 2).
int run(void (*program)(), const pc::Environment& environment = pc::Environment{});

}  // namespace frontend
