// Keys pressed on a host, on their way into the keyboard BIOS, the same for the window and the
// page. The host's key handlers turn each press into the keystroke word the BIOS stores and the
// modifier and lock keys into its shift flags, and leave them here; the program's thread, which
// alone touches the model, delivers them at its next pause (a tick, a wait for a keystroke).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace pc {
class Pc;
}  // namespace pc

namespace frontend {

struct TypedKeys {
  std::deque<std::uint16_t> keystrokes;     // for the BIOS buffer, in order
  std::optional<std::uint8_t> shift_flags;  // for the BIOS data area: the latest state

  // Sets the shift flags and types the keystrokes into the BIOS buffer, which drops what does not
  // fit, as it does for a real keyboard. Leaves nothing to deliver.
  void deliver(pc::Pc& pc);
};

// Calls `report` with the name (key_name_of) of every keystroke the program takes out of the BIOS
// buffer: the keys read, for the key log and the page's link that replays the session.
void report_keys_taken(pc::Pc& pc, std::function<void(const std::string& name)> report);

}  // namespace frontend
