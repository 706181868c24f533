// Key names and the keystroke words the keyboard interrupt stores for them.
//
// A keystroke word has the scan code in the high byte and the character code in the low byte, as
// INT 16h AH=10h returns it: keys of the enhanced keyboard that the standard functions translate
// are stored in their enhanced form (grey arrows with character E0h, keypad Enter as E00Dh), and
// INT 16h AH=00h translates or skips them as a BIOS does.
//
// Base names (see key_names()): the letters a-z; the digits 0-9; the X11 names of the other
// character keys (minus, equal, bracketleft, bracketright, semicolon, apostrophe, grave,
// backslash, comma, period, slash, space); Escape, BackSpace, Tab, Enter, F1-F12; the grey
// cursor keys Home, Up, Page_Up, Left, Right, End, Down, Page_Down, Insert, Delete; the keypad
// with Num Lock off (KP_Home, KP_Up, KP_Page_Up, KP_Left, KP_Begin, KP_Right, KP_End, KP_Down,
// KP_Page_Down, KP_Insert, KP_Delete), with Num Lock on (KP_0-KP_9, KP_Decimal), and KP_Divide,
// KP_Multiply, KP_Subtract, KP_Add, KP_Enter.
// Also accepted: a single character for a character key ("-", "["), a shifted character or its
// X11 name, which implies Shift ("A", "!", "exclam", "<", "less"), and Return, Esc, Prior, Next,
// KP_Prior, KP_Next.
//
// Any word at all, also one no name stands for, is spelt "0x" and its four hex digits, scan code
// first ("0x1C0D" is Enter's word, "0x0000" a word no key stores); the digits in either case.
//
// A list of input (VGA_KEYS, the page's keys=, VGA_KEYS_LOG) holds key names and mouse words:
//   name@N              the key, typed before the run's N-th platform operation (the trace's
//                       line N), or after it once the buffer has room; without @N, as soon as
//                       the buffer has room
//   mouse:X,Y           the pointer at pixel (X, Y) of the picture (as a screenshot has it), no
//                       button held; with +left, +right, +middle (in any order, several at once)
//                       those buttons held: "mouse:100,50+left"; @N as for a key, and without
//                       it delivered at the next INT 33h call other than a reset
//   click:X,Y           a press at (X, Y) and its release, each at the next INT 33h call; of the
//                       left button, or of the one named after a '+': "click:100,50+right"
// X and Y are 0 to 32767; N is 1 or more. Every input is delivered only once those before it
// are (see pc::Pc::script_input).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/input.hpp"

namespace frontend {

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// The word stored for the key `base` (a base name or one of the other accepted names) pressed
// with `modifiers`; nullopt when the BIOS stores nothing for that combination (Ctrl+1, Alt with a
// keypad digit, Ctrl+Alt+Delete) or the name is unknown. Alt takes precedence over Ctrl, and
// Ctrl over Shift, as in the BIOS.
std::optional<std::uint16_t> keystroke(std::string_view base, Modifiers modifiers);

// The word for a full key name: modifiers (Shift, Ctrl or Control, Alt) joined with '+' before a
// base name ("Ctrl+M", "Shift+Tab", "Alt+x", "Ctrl++"). Single letters are matched
// case-sensitively ("a" and "A" differ), every other name case-insensitively.
std::optional<std::uint16_t> keystroke_for_name(std::string_view name);

// The name VGA_KEYS_LOG writes for `word`: the shortest spelling of the key, without modifiers
// where one serves ("KP_7" for 4737h, not "Shift+KP_Home"), a shifted character key by its X11
// name ("A", "exclam", "plus"), and for a word no name stands for its hex form ("0x0000").
// keystroke_for_name() gives the word back for every name it returns.
std::string key_name_of(std::uint16_t word);

// Parses a list of input: key names and mouse words separated by white space. Returns the inputs
// in order (a click as its two), or nullopt with the first word it does not take in `bad_word`.
std::optional<std::vector<pc::Input>> parse_input_list(std::string_view text,
                                                       std::string* bad_word = nullptr);

// The mouse word of `pointer` without a point: "mouse:100,50+left".
std::string mouse_word(const pc::Pointer& pointer);

// Every base key name, in a stable order, for documentation and tests.
std::span<const std::string_view> key_names();

}  // namespace frontend
