// Ctrl+C while a window is open: as in a headless run, the temporary files of unfinished outputs
// are removed (whatever stood at their paths stays as it was) and the process ends by SIGINT at
// once, at any VGA_PACE, also while the program waits for a key; the window says "interrupted
// (Ctrl+C)" on standard error first. SIGTERM and SIGHUP end it the same way, without the line
// (install_output_signal_handlers()).
#pragma once

#include <csignal>

namespace frontend {

// Installs the Ctrl+C handler for its lifetime and puts the previous one back. One at a time.
class InterruptHandler {
 public:
  InterruptHandler();
  ~InterruptHandler();
  InterruptHandler(const InterruptHandler&) = delete;
  InterruptHandler& operator=(const InterruptHandler&) = delete;

 private:
  struct sigaction previous_ {};
};

}  // namespace frontend
