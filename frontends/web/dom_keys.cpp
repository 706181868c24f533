#include "web/dom_keys.hpp"

#include <array>
#include <string>

#include "pc/bios/data_area.hpp"

namespace frontend {
namespace {

struct CodeName {
  std::string_view code;
  const char* name;
};

// Keys by position, with their base names in run/keys.hpp. The keypad digits are given twice:
// with Num Lock off first, then on.
constexpr auto POSITIONS = std::to_array<CodeName>({
    {"Digit1", "1"},
    {"Digit2", "2"},
    {"Digit3", "3"},
    {"Digit4", "4"},
    {"Digit5", "5"},
    {"Digit6", "6"},
    {"Digit7", "7"},
    {"Digit8", "8"},
    {"Digit9", "9"},
    {"Digit0", "0"},
    {"Minus", "minus"},
    {"Equal", "equal"},
    {"BracketLeft", "bracketleft"},
    {"BracketRight", "bracketright"},
    {"Semicolon", "semicolon"},
    {"Quote", "apostrophe"},
    {"Backquote", "grave"},
    {"Backslash", "backslash"},
    {"IntlBackslash", "backslash"},
    {"Comma", "comma"},
    {"Period", "period"},
    {"Slash", "slash"},
    {"Space", "space"},
    {"Escape", "Escape"},
    {"Backspace", "BackSpace"},
    {"Tab", "Tab"},
    {"Enter", "Enter"},
    {"F1", "F1"},
    {"F2", "F2"},
    {"F3", "F3"},
    {"F4", "F4"},
    {"F5", "F5"},
    {"F6", "F6"},
    {"F7", "F7"},
    {"F8", "F8"},
    {"F9", "F9"},
    {"F10", "F10"},
    {"Home", "Home"},
    {"ArrowUp", "Up"},
    {"PageUp", "Page_Up"},
    {"ArrowLeft", "Left"},
    {"ArrowRight", "Right"},
    {"End", "End"},
    {"ArrowDown", "Down"},
    {"PageDown", "Page_Down"},
    {"Insert", "Insert"},
    {"Delete", "Delete"},
    {"NumpadDivide", "KP_Divide"},
    {"NumpadMultiply", "KP_Multiply"},
    {"NumpadSubtract", "KP_Subtract"},
    {"NumpadAdd", "KP_Add"},
    {"NumpadEnter", "KP_Enter"},
});

struct KeypadKey {
  std::string_view code;
  const char* num_lock_off;
  const char* num_lock_on;
};

constexpr auto KEYPAD = std::to_array<KeypadKey>({
    {"Numpad0", "KP_Insert", "KP_0"},
    {"Numpad1", "KP_End", "KP_1"},
    {"Numpad2", "KP_Down", "KP_2"},
    {"Numpad3", "KP_Page_Down", "KP_3"},
    {"Numpad4", "KP_Left", "KP_4"},
    {"Numpad5", "KP_Begin", "KP_5"},
    {"Numpad6", "KP_Right", "KP_6"},
    {"Numpad7", "KP_Home", "KP_7"},
    {"Numpad8", "KP_Up", "KP_8"},
    {"Numpad9", "KP_Page_Up", "KP_9"},
    {"NumpadDecimal", "KP_Delete", "KP_Decimal"},
});

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<std::uint16_t> dom_keystroke(std::string_view code, std::string_view key,
                                           const DomKeyState& state) {
  Modifiers modifiers{state.shift, state.ctrl, state.alt};
  std::string name;
  if (key.size() == 1 && is_letter(key[0])) {
    // The letter the layout puts there; the browser has applied Shift and Caps Lock to it.
    name.assign(1, static_cast<char>(key[0] | 0x20));
  } else if (code.size() == 4 && code.substr(0, 3) == "Key" && is_letter(code[3])) {
    name.assign(1, static_cast<char>(code[3] | 0x20));
  } else {
    for (const CodeName& position : POSITIONS) {
      if (position.code == code) name = position.name;
    }
    for (const KeypadKey& keypad : KEYPAD) {
      if (keypad.code == code) name = state.num_lock ? keypad.num_lock_on : keypad.num_lock_off;
    }
  }
  if (name.empty()) return std::nullopt;
  // Caps Lock shifts the letters, and only them.
  if (state.caps_lock && name.size() == 1 && is_letter(name[0])) modifiers.shift = !modifiers.shift;
  return keystroke(name, modifiers);
}

std::uint8_t dom_shift_flags(const DomKeyState& state) {
  using namespace pc::bios;
  unsigned flags = 0;
  if (state.shift) flags |= SHIFT_LEFT_SHIFT;  // a page cannot tell which Shift is held
  if (state.ctrl) flags |= SHIFT_CTRL;
  if (state.alt) flags |= SHIFT_ALT;
  if (state.num_lock) flags |= SHIFT_NUM_LOCK;
  if (state.caps_lock) flags |= SHIFT_CAPS_LOCK;
  return static_cast<std::uint8_t>(flags);
}

}  // namespace frontend
