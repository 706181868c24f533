#include "window/interrupt.hpp"

#include <unistd.h>

#include "output/output_file.hpp"

namespace frontend {
namespace {

extern "C" void on_interrupt(int) {
  static constexpr char MESSAGE[] = "interrupted (Ctrl+C)\n";
  static_cast<void>(::write(STDERR_FILENO, MESSAGE, sizeof MESSAGE - 1));
  remove_unfinished_outputs();
  end_by_signal(SIGINT);
}

}  // namespace

InterruptHandler::InterruptHandler() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGHUP);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, &previous_);
}

InterruptHandler::~InterruptHandler() { sigaction(SIGINT, &previous_, nullptr); }

}  // namespace frontend
