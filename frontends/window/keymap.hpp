// The window's keyboard: SDL's key events as the PC's keyboard BIOS would store them, the
// shift-state flags it keeps in its data area, and the keys the window keeps for itself.
//
// The keyboard is a US one: letters and the US punctuation follow the host's layout (the key
// that types "z" gives the keystroke of z), every other character key its position (the key
// left of Backspace is "equal" whatever it types). The keypad follows Num Lock, the letters
// Caps Lock.
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>
#include <optional>

namespace frontend {

// The keystroke word the BIOS stores for a key press, or nullopt for keys it stores nothing for
// (modifiers alone, keys the PC keyboard lacks, combinations without a code).
std::optional<std::uint16_t> keystroke_for(const SDL_Keysym& key);

// The shift-state flags of the BIOS data area (bit 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt,
// 5 Num Lock, 6 Caps Lock) for SDL's modifier state `mod` (KMOD_...).
std::uint8_t shift_flags(unsigned mod);

// Keys the window handles itself and the program never sees:
//   F11, Alt+Enter (either Enter)  fullscreen on and off
//   Shift+F11                      the picture fitted to the window, or in whole pixels
//   F12, Print Screen              a screenshot of the window's picture
// None of them gives a keystroke the standard keyboard functions (INT 16h AH=00h and 01h)
// return: F11, Shift+F11, F12 and Alt+Enter exist only on the enhanced keyboard and the BIOS
// skips them there, and Print Screen never reaches the keyboard buffer on a PC.
enum class HostKey { none, fullscreen, scaling, screenshot };
HostKey host_key(const SDL_Keysym& key);

}  // namespace frontend
