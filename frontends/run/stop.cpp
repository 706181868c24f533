#include "run/stop.hpp"

#include "exit_status.hpp"

namespace frontend {

// How the model's reasons for stopping a run end the process.
int stop_status(pc::StopReason reason) {
  switch (reason) {
    case pc::StopReason::no_keystroke_left:
    case pc::StopReason::polling_without_keystrokes:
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
  }
  return "the machine stopped";
}

}  // namespace frontend
