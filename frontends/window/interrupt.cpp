#include "window/interrupt.hpp"

#include <unistd.h>

#include "output/output_file.hpp"

namespace frontend {
namespace {

extern "C" void on_interrupt(int) {
  static constexpr char MESSAGE[] = "interrupted (Ctrl+C)\n";
  static_cast<void>(::write(STDERR_FILENO, MESSAGE, sizeof MESSAGE - 1));
  remove_unfinished_outputs();
  // Then the default action, so that the parent sees the usual status: the signal is blocked
  // while this handler runs and is delivered, now at its default, when it returns.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(SIGINT, &fallback, nullptr);
  ::raise(SIGINT);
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
