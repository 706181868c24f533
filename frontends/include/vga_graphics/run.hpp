// The entry point of a program built on the graphics library.
//
//   #include <vga_graphics/run.hpp>
//   void MY_PROGRAM();                       // the program's main procedure
//   int main() { return frontend::run(MY_PROGRAM); }
//
// run() reads the machine's settings from the environment, builds the modelled PC, attaches it to
// the platform operations, shows it in a window or runs headless, runs the main procedure, and
// reports how the run ended. Every setting is checked before anything runs; a bad value, or
// settings that cannot go together, is reported on standard error in one line and ends the run
// with status 2.
//
// The settings:
//   VGA_DISPLAY          window (the default) or headless: no window, everything else the same.
//   VGA_KEYS             key names and mouse words separated by white space (run/keys.hpp),
//                        typed into the keyboard buffer in order, each as soon as it has room,
//                        the first before the program starts, or at the point of the run a word
//                        names; mouse words for the mouse driver.
//   VGA_SCREENSHOT       a PNG of the screen as shown when the program first reads a keystroke.
//   VGA_SCREENSHOTS      an existing directory: key-0001.png, key-0002.png, ... the screen as
//                        shown each time the program reads a keystroke.
//   VGA_TRACE            every platform operation, one line each.
//   VGA_RECORD           the screen as shown, an animated GIF in the run's modelled time, written
//                        when the run ends.
//   VGA_KEYS_LOG         every keystroke read and every mouse state the driver got, in order,
//                        as one VGA_KEYS value on one line that replays them, written when the
//                        run ends.
//   VGA_EXPECT_TRACE     a trace VGA_TRACE wrote: every operation is compared with its line as it
//                        is made.
//   VGA_ADAPTER          vga (the default) or ega: no mode 12h, text mode 03h in 350 lines.
//   VGA_TRANSFER_BUFFER  the DOS transfer buffer's size in bytes, 0 to 65536 (default 16384).
//   VGA_START_MODE       the video mode at power-on, in hex (default 03).
//   VGA_MOUSE            2 (the default) or 3, the mouse's buttons; none: no mouse driver.
//   VGA_PACE             max (the default), or the platform operations a second of real time the
//                        program is held to, 1 to 1000000000; waits for a key do not count.
// README.md ("Settings") tells each in full, and docs/output-files.md how the outputs are written.
//
// A program may have settings of its own (ProgramSetting), read and checked with these: a bad
// value is a bad setting like any other, and the program never starts.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace frontend {

// Looks up an environment variable: its value, or nullptr when it is not set.
using Environment = std::function<const char*(const char* name)>;

// A setting of the program's own: an environment variable (VGA_ and the program's word first,
// VGA_EXPLORER_VIEW), and on the web page the address's parameter of the program's choosing
// (view=). An unset or empty variable is not passed on.
struct ProgramSetting {
  const char* variable;
  const char* parameter;
  // Takes the value, which the program keeps for when it runs: an empty string when it is good,
  // otherwise what the setting takes, for the message "VARIABLE='value' is not valid; it takes
  // ...".
  std::string (*take)(std::string_view value);
};

// Runs `program` on the machine that `environment`'s settings describe (the process environment
// when it is empty) and returns the exit status:
//     0  the program returned.
//     1  an exception left `program`: run() writes a line feed, "raised ", its what() and a line
//        feed on standard output, flushes it and ends the process at once with status 1, without
//        finalisation.
//     2  a bad setting (also an output that cannot be created, or a stored trace that cannot be
//        read), or no display to open the window on.
//     3  headless: the program waits for a keystroke and VGA_KEYS has none left, or keeps
//        polling the keyboard or the mouse with nothing left for it.
//     4  the window was closed.
//     5  the run would have ended with 0, but a screenshot, the trace, the recording, the key log
//        or standard output could not be written completely (the reason is on standard error).
//     6  VGA_EXPECT_TRACE: an operation differed from the stored trace's, or the run ended with 0,
//        3 or 5 before the stored trace's last operation; the other statuses stand.
//   130  Ctrl+C (SIGINT).
int run(void (*program)(), const Environment& environment = Environment{});

// The same with the program's own settings, each read after the machine's.
int run(void (*program)(), std::span<const ProgramSetting> settings,
        const Environment& environment = Environment{});

}  // namespace frontend
