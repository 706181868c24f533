// Key presses of a web page, as the browser reports them (KeyboardEvent.code and .key), turned
// into the keystroke words the keyboard BIOS stores, as the window does for its key presses.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "run/keys.hpp"

namespace frontend {

// The state of the modifier and lock keys at a key press.
struct DomKeyState {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool caps_lock = false;
  bool num_lock = false;
};

// The word the BIOS stores for the key at `code` ("KeyA", "ArrowUp", "Numpad7") that types
// `key` ("a", "Q", "ArrowUp"); nullopt for keys it stores nothing for (modifiers alone, keys the
// PC keyboard lacks) and for the browser's own F11 and F12. The keyboard is a US one: the
// letters follow the host's layout (through `key`), every other key its position.
std::optional<std::uint16_t> dom_keystroke(std::string_view code, std::string_view key,
                                           const DomKeyState& state);

// The shift-state flags of the BIOS data area (0040:0017) for `state`.
std::uint8_t dom_shift_flags(const DomKeyState& state);

}  // namespace frontend
