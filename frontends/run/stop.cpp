#include "run/stop.hpp"

#include <cstdio>
#include <exception>
#include <iostream>

#include "exit_status.hpp"

namespace frontend {

// How the model's reasons for stopping a run end the process.
int stop_status(pc::StopReason reason) {
  switch (reason) {
    case pc::StopReason::no_keystroke_left:
    case pc::StopReason::polling_without_keystrokes:
    case pc::StopReason::polling_mouse_without_input:
      return exit_status::out_of_keys;
  }
  return exit_status::unhandled_error;
}

std::string stop_message(pc::StopReason reason) {
  switch (reason) {
    case pc::StopReason::no_keystroke_left:
      return "the program waits for a keystroke and VGA_KEYS has none left";
    case pc::StopReason::polling_without_keystrokes:
      return "the program polls for a keystroke and VGA_KEYS has none left";
    case pc::StopReason::polling_mouse_without_input:
      return "the program polls the mouse and VGA_KEYS has nothing left for it";
  }
  return "the machine stopped";
}

void report_on_stderr(const std::string& message) {
  std::cout.flush();
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
}

Ending run_main_procedure(void (*program)(),
                          const std::function<void(const std::string&)>& report) {
  try {
    program();
  } catch (const Halt& halt) {
    report(halt.message);
    return {halt.status, false};
  } catch (const pc::Stop& stop) {
    report(stop_message(stop.reason));
    return {stop_status(stop.reason), false};
  } catch (const std::exception& error) {
    std::cout.flush();
    std::fputs("\nraised ", stdout);
    std::fputs(error.what(), stdout);
    std::fputs("\n", stdout);
    return {exit_status::unhandled_error, true};
  }
  return {exit_status::ok, false};
}

}  // namespace frontend
