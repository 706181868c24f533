// Keys pressed and the pointer moved on a host, on their way into the machine, the same for the
// window and the page. The host's handlers turn each press into the keystroke word the BIOS
// stores, the modifier and lock keys into its shift flags and the pointer into its states on the
// picture, and leave them here; the program's thread, which alone touches the model, delivers
// them at its next pause (a tick, a wait for a keystroke).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "pc/input.hpp"

namespace pc {
class Pc;
}  // namespace pc

namespace frontend {

struct TypedKeys {
  std::deque<std::uint16_t> keystrokes;     // for the BIOS buffer, in order
  std::optional<std::uint8_t> shift_flags;  // for the BIOS data area: the latest state
  std::deque<pc::Pointer> pointer;          // for the mouse driver, in order

  // Adds the pointer's state: nothing when it is the one last added, and in place of the one
  // before when that is still here and was a move (a move replaces a move; a press or a release
  // stays where it was made). Inline: the window module, which links nothing of the model, calls
  // it.
  void point(const pc::Pointer& state) {
    if (last_ == state) return;
    // The buttons of the state before the last one here: a move after it replaces that one.
    const std::uint8_t before =
        pointer.size() >= 2 ? pointer[pointer.size() - 2].buttons : delivered_buttons_;
    if (!pointer.empty() && pointer.back().buttons == state.buttons && before == state.buttons) {
      pointer.back() = state;
    } else {
      pointer.push_back(state);
    }
    last_ = state;
  }

  // Sets the shift flags, types the keystrokes into the BIOS buffer, which drops what does not
  // fit, as it does for a real keyboard, and hands the pointer's states to the machine. Leaves
  // nothing to deliver; true when there were pointer states.
  bool deliver(pc::Pc& pc);

 private:
  std::optional<pc::Pointer> last_;
  std::uint8_t delivered_buttons_ = 0;
};

}  // namespace frontend
