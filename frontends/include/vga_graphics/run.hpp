// The entry point of a program built on the graphics library.
//
//   #include <vga_graphics/run.hpp>
//   void MY_PROGRAM();                       // the program's main procedure
//   int main() { return frontend::run(MY_PROGRAM); }
//
// run() reads the machine's settings from the environment (VGA_DISPLAY, VGA_KEYS,
// VGA_SCREENSHOT, VGA_SCREENSHOTS, VGA_TRACE, VGA_EXPECT_TRACE, VGA_RECORD, VGA_KEYS_LOG,
// VGA_ADAPTER, VGA_TRANSFER_BUFFER, VGA_START_MODE, VGA_PACE), builds the modelled PC, attaches it
// to the platform operations, shows it in a window or runs headless, runs the main procedure, and
// reports how the run ended.
#pragma once

#include <functional>

namespace frontend {

// Looks up an environment variable: its value, or nullptr when it is not set.
using Environment = std::function<const char*(const char* name)>;

// Runs `program` on the machine that `environment`'s settings describe (the process environment
// when it is empty) and returns the exit status: 0 when the program returned, 2 for a bad setting
// or no display for the window, 3 when a headless program waits for a keystroke and none is left,
// 4 when the window was closed, 5 when the run would have ended with 0 but an output could not be
// written completely, 6 when VGA_EXPECT_TRACE found an operation that differs from the stored
// trace's or the run ended with 0, 3 or 5 before the stored trace's last operation, 130 after
// Ctrl+C. When an exception leaves `program`, writes a line feed, "raised ", its what() and a line
// feed on standard output, flushes it and ends the process at once with status 1, without
// finalisation. A bad setting is reported on standard error before anything runs.
int run(void (*program)(), const Environment& environment = Environment{});

}  // namespace frontend
