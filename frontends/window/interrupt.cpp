#include "window/interrupt.hpp"

#include <atomic>

#include "output/output_file.hpp"

namespace frontend {
namespace {

static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<bool> interrupt_requested{false};

extern "C" void on_interrupt(int) {
  if (interrupt_requested.exchange(true)) {
    // The run has not noticed the first one: end the process as the default action would, with
    // no temporary file of an unfinished output left behind.
    remove_unfinished_outputs();
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
  }
}

}  // namespace

InterruptHandler::InterruptHandler() {
  interrupt_requested.store(false);
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait for events returns early
  sigaction(SIGINT, &action, &previous_);
}

InterruptHandler::~InterruptHandler() { sigaction(SIGINT, &previous_, nullptr); }

bool InterruptHandler::requested() { return interrupt_requested.load(std::memory_order_relaxed); }

}  // namespace frontend
