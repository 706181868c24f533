// Ctrl+C while a window is open: the first one asks the run to end, which the window's host sees
// at the program's next tick or within a key wait's slice; a second one before the run has
// noticed ends the process at once, as the default action would.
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

  // Whether Ctrl+C was pressed since the handler was installed. A relaxed load: cheap enough for
  // every tick.
  static bool requested();

 private:
  struct sigaction previous_ {};
};

}  // namespace frontend
