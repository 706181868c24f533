// Key names and the words the keyboard interrupt of an enhanced (101-key) AT BIOS stores for them.
//
// Scan codes are those of scan code set 1 as the keyboard controller translates them. Keystrokes
// that exist only on the enhanced keyboard are stored as its BIOS stores them: grey cursor keys
// with character E0h, keypad Enter and keypad / with scan code E0h, combinations the 84-key
// keyboard had no code for either with scan codes above 84h (F11, F12, Ctrl+Up, ...) or marked
// with character F0h (Alt+Escape, Alt+[, ...). The keyboard BIOS translates these for its standard
// and enhanced functions (pc/keyboard_bios.cpp).
#include "run/keys.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

namespace frontend {

namespace {

constexpr std::uint16_t NONE = 0;  // the BIOS stores nothing for this combination

constexpr std::uint16_t word(std::uint8_t scan, std::uint8_t character) {
  return static_cast<std::uint16_t>(scan << 8 | character);
}

// The words of one key: alone, with Shift, with Ctrl, with Alt.
struct Key {
  std::string name;
  std::uint16_t normal;
  std::uint16_t shift;
  std::uint16_t ctrl;
  std::uint16_t alt;
};

// Another name for a key; `shift` when the name stands for the key pressed with Shift.
struct Alias {
  std::string name;
  std::size_t key;
  bool shift;
};

// A key of the typewriter block that types a character, alone and with Shift.
struct CharacterKey {
  const char* name;
  char normal;
  char shifted;
  const char* shifted_name;  // the X11 name of the shifted character
  std::uint8_t scan;
  std::uint16_t ctrl;
  std::uint16_t alt;
};

constexpr auto CHARACTER_KEYS = std::to_array<CharacterKey>({
    {"1", '1', '!', "exclam", 0x02, NONE, 0x7800},
    {"2", '2', '@', "at", 0x03, 0x0300, 0x7900},
    {"3", '3', '#', "numbersign", 0x04, NONE, 0x7A00},
    {"4", '4', '$', "dollar", 0x05, NONE, 0x7B00},
    {"5", '5', '%', "percent", 0x06, NONE, 0x7C00},
    {"6", '6', '^', "asciicircum", 0x07, 0x071E, 0x7D00},
    {"7", '7', '&', "ampersand", 0x08, NONE, 0x7E00},
    {"8", '8', '*', "asterisk", 0x09, NONE, 0x7F00},
    {"9", '9', '(', "parenleft", 0x0A, NONE, 0x8000},
    {"0", '0', ')', "parenright", 0x0B, NONE, 0x8100},
    {"minus", '-', '_', "underscore", 0x0C, 0x0C1F, 0x8200},
    {"equal", '=', '+', "plus", 0x0D, NONE, 0x8300},
    {"bracketleft", '[', '{', "braceleft", 0x1A, 0x1A1B, 0x1AF0},
    {"bracketright", ']', '}', "braceright", 0x1B, 0x1B1D, 0x1BF0},
    {"semicolon", ';', ':', "colon", 0x27, NONE, 0x27F0},
    {"apostrophe", '\'', '"', "quotedbl", 0x28, NONE, 0x28F0},
    {"grave", '`', '~', "asciitilde", 0x29, NONE, 0x29F0},
    {"backslash", '\\', '|', "bar", 0x2B, 0x2B1C, 0x2BF0},
    {"comma", ',', '<', "less", 0x33, NONE, 0x33F0},
    {"period", '.', '>', "greater", 0x34, NONE, 0x34F0},
    {"slash", '/', '?', "question", 0x35, NONE, 0x35F0},
});

// Scan codes of the letters a to z.
constexpr std::array<std::uint8_t, 26> LETTER_SCANS = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

struct FixedKey {
  const char* name;
  std::uint16_t normal;
  std::uint16_t shift;
  std::uint16_t ctrl;
  std::uint16_t alt;
};

// Keys outside the character block. Keypad keys are given with Num Lock off under their cursor
// names (KP_Home, ...) and with Num Lock on under their digit names (KP_7, ...); Shift inverts
// Num Lock. Alt with a keypad digit stores nothing: it composes a character code.
constexpr auto FIXED_KEYS = std::to_array<FixedKey>({
    {"space", 0x3920, 0x3920, 0x3920, 0x3920},
    {"Escape", 0x011B, 0x011B, 0x011B, 0x01F0},
    {"BackSpace", 0x0E08, 0x0E08, 0x0E7F, 0x0EF0},
    {"Tab", 0x0F09, 0x0F00, 0x9400, 0xA500},
    {"Enter", 0x1C0D, 0x1C0D, 0x1C0A, 0x1CF0},
    {"F1", 0x3B00, 0x5400, 0x5E00, 0x6800},
    {"F2", 0x3C00, 0x5500, 0x5F00, 0x6900},
    {"F3", 0x3D00, 0x5600, 0x6000, 0x6A00},
    {"F4", 0x3E00, 0x5700, 0x6100, 0x6B00},
    {"F5", 0x3F00, 0x5800, 0x6200, 0x6C00},
    {"F6", 0x4000, 0x5900, 0x6300, 0x6D00},
    {"F7", 0x4100, 0x5A00, 0x6400, 0x6E00},
    {"F8", 0x4200, 0x5B00, 0x6500, 0x6F00},
    {"F9", 0x4300, 0x5C00, 0x6600, 0x7000},
    {"F10", 0x4400, 0x5D00, 0x6700, 0x7100},
    {"F11", 0x8500, 0x8700, 0x8900, 0x8B00},
    {"F12", 0x8600, 0x8800, 0x8A00, 0x8C00},
    // The grey cursor block.
    {"Home", 0x47E0, 0x47E0, 0x77E0, 0x9700},
    {"Up", 0x48E0, 0x48E0, 0x8DE0, 0x9800},
    {"Page_Up", 0x49E0, 0x49E0, 0x84E0, 0x9900},
    {"Left", 0x4BE0, 0x4BE0, 0x73E0, 0x9B00},
    {"Right", 0x4DE0, 0x4DE0, 0x74E0, 0x9D00},
    {"End", 0x4FE0, 0x4FE0, 0x75E0, 0x9F00},
    {"Down", 0x50E0, 0x50E0, 0x91E0, 0xA000},
    {"Page_Down", 0x51E0, 0x51E0, 0x76E0, 0xA100},
    {"Insert", 0x52E0, 0x52E0, 0x92E0, 0xA200},
    {"Delete", 0x53E0, 0x53E0, 0x93E0, 0xA300},
    // The keypad, Num Lock off.
    {"KP_Home", 0x4700, 0x4737, 0x7700, NONE},
    {"KP_Up", 0x4800, 0x4838, 0x8D00, NONE},
    {"KP_Page_Up", 0x4900, 0x4939, 0x8400, NONE},
    {"KP_Left", 0x4B00, 0x4B34, 0x7300, NONE},
    {"KP_Begin", 0x4CF0, 0x4C35, 0x8F00, NONE},
    {"KP_Right", 0x4D00, 0x4D36, 0x7400, NONE},
    {"KP_End", 0x4F00, 0x4F31, 0x7500, NONE},
    {"KP_Down", 0x5000, 0x5032, 0x9100, NONE},
    {"KP_Page_Down", 0x5100, 0x5133, 0x7600, NONE},
    {"KP_Insert", 0x5200, 0x5230, 0x9200, NONE},
    {"KP_Delete", 0x5300, 0x532E, 0x9300, NONE},
    // The keypad, Num Lock on.
    {"KP_0", 0x5230, 0x5200, 0x9200, NONE},
    {"KP_1", 0x4F31, 0x4F00, 0x7500, NONE},
    {"KP_2", 0x5032, 0x5000, 0x9100, NONE},
    {"KP_3", 0x5133, 0x5100, 0x7600, NONE},
    {"KP_4", 0x4B34, 0x4B00, 0x7300, NONE},
    {"KP_5", 0x4C35, 0x4CF0, 0x8F00, NONE},
    {"KP_6", 0x4D36, 0x4D00, 0x7400, NONE},
    {"KP_7", 0x4737, 0x4700, 0x7700, NONE},
    {"KP_8", 0x4838, 0x4800, 0x8D00, NONE},
    {"KP_9", 0x4939, 0x4900, 0x8400, NONE},
    {"KP_Decimal", 0x532E, 0x5300, 0x9300, NONE},
    // The keypad operators and Enter.
    {"KP_Divide", 0xE02F, 0xE02F, 0x9500, 0xA400},
    {"KP_Multiply", 0x372A, 0x372A, 0x9600, 0x37F0},
    {"KP_Subtract", 0x4A2D, 0x4A2D, 0x8E00, 0x4AF0},
    {"KP_Add", 0x4E2B, 0x4E2B, 0x9000, 0x4EF0},
    {"KP_Enter", 0xE00D, 0xE00D, 0xE00A, 0xA600},
});

// Other names, as X11 and common usage spell them.
constexpr std::array<std::array<const char*, 2>, 6> OTHER_NAMES = {{
    {"Return", "Enter"},
    {"Esc", "Escape"},
    {"Prior", "Page_Up"},
    {"Next", "Page_Down"},
    {"KP_Prior", "KP_Page_Up"},
    {"KP_Next", "KP_Page_Down"},
}};

struct Keyboard {
  std::vector<Key> keys;
  std::vector<Alias> aliases;
  std::vector<std::string_view> names;                     // of `keys`, in order
  std::unordered_map<std::uint16_t, std::string> name_of;  // the name key_name_of() gives
};

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // A single letter names a letter key: case matters ("a" and "A" differ).
  const bool letter = a.size() == 1 && std::isalpha(static_cast<unsigned char>(a[0]));
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (letter ? x != y : std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

Keyboard build_keyboard() {
  Keyboard keyboard;
  auto& keys = keyboard.keys;
  auto& aliases = keyboard.aliases;
  const auto index_of = [&keys](std::string_view name) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (same_name(keys[i].name, name)) return i;
    }
    return keys.size();
  };

  for (std::size_t i = 0; i < LETTER_SCANS.size(); ++i) {
    const std::uint8_t scan = LETTER_SCANS[i];
    const auto offset = static_cast<std::uint8_t>(i);
    keys.push_back({std::string(1, static_cast<char>('a' + offset)),
                    word(scan, static_cast<std::uint8_t>('a' + offset)),
                    word(scan, static_cast<std::uint8_t>('A' + offset)),
                    word(scan, static_cast<std::uint8_t>(1 + offset)), word(scan, 0x00)});
    aliases.push_back({std::string(1, static_cast<char>('A' + offset)), keys.size() - 1, true});
  }
  for (const CharacterKey& key : CHARACTER_KEYS) {
    keys.push_back({key.name, word(key.scan, static_cast<std::uint8_t>(key.normal)),
                    word(key.scan, static_cast<std::uint8_t>(key.shifted)), key.ctrl, key.alt});
    const std::size_t index = keys.size() - 1;
    if (key.name != std::string(1, key.normal)) {
      aliases.push_back({std::string(1, key.normal), index, false});
    }
    aliases.push_back({std::string(1, key.shifted), index, true});
    aliases.push_back({key.shifted_name, index, true});
  }
  for (const FixedKey& key : FIXED_KEYS) {
    keys.push_back({key.name, key.normal, key.shift, key.ctrl, key.alt});
  }
  for (const auto& [alias, name] : OTHER_NAMES) aliases.push_back({alias, index_of(name), false});

  for (const Key& key : keys) keyboard.names.push_back(key.name);

  // Each word's name: first the keys alone, then with Shift, with Ctrl and with Alt, so that a
  // word that a key gives alone is named by that key. A shifted character key goes by the name
  // of its shifted character.
  auto& name_of = keyboard.name_of;
  for (const Key& key : keys) name_of.try_emplace(key.normal, key.name);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::string name = "Shift+" + keys[i].name;
    for (const Alias& alias : aliases) {
      if (alias.key == i && alias.shift) {
        // The letters' shifted name is the capital; the other keys' the X11 name, which is
        // longer than one character and safe in a shell and an address.
        name = alias.name;
        if (alias.name.size() > 1 || std::isalpha(static_cast<unsigned char>(alias.name[0]))) {
          break;
        }
      }
    }
    name_of.try_emplace(keys[i].shift, name);
  }
  for (const Key& key : keys) {
    if (key.ctrl != NONE) name_of.try_emplace(key.ctrl, "Ctrl+" + key.name);
  }
  for (const Key& key : keys) {
    if (key.alt != NONE) name_of.try_emplace(key.alt, "Alt+" + key.name);
  }
  return keyboard;
}

const Keyboard& keyboard() {
  static const Keyboard instance = build_keyboard();
  return instance;
}

bool is_delete(std::string_view name) {
  return name == "Delete" || name == "KP_Delete" || name == "KP_Decimal";
}

// The hex form of a word: "0x" and exactly four hex digits.
std::optional<std::uint16_t> hex_word(std::string_view name) {
  if (name.size() != 6 || name[0] != '0' || name[1] != 'x') return std::nullopt;
  std::uint16_t value = 0;
  const auto [end, error] = std::from_chars(name.data() + 2, name.data() + 6, value, 16);
  if (error != std::errc() || end != name.data() + 6) return std::nullopt;
  return value;
}

// The mouse's buttons by their names in a mouse word, in the order a word lists them.
constexpr std::array<std::pair<std::string_view, std::uint8_t>, 3> BUTTONS = {{
    {"left", pc::BUTTON_LEFT},
    {"right", pc::BUTTON_RIGHT},
    {"middle", pc::BUTTON_MIDDLE},
}};
constexpr std::int32_t MAX_COORDINATE = 32767;

// All of `text` as a decimal number from `min` to `max`.
std::optional<std::uint64_t> decimal(std::string_view text, std::uint64_t min, std::uint64_t max) {
  std::uint64_t value = 0;
  if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    return std::nullopt;
  }
  return value;
}

// "X,Y" and the buttons after it ("+left+right"), for a pointer state.
std::optional<pc::Pointer> pointer_of(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::size_t plus = std::min(text.find('+', comma), text.size());
  const auto x = decimal(text.substr(0, comma), 0, MAX_COORDINATE);
  const auto y = decimal(text.substr(comma + 1, plus - comma - 1), 0, MAX_COORDINATE);
  if (!x || !y) return std::nullopt;
  pc::Pointer pointer{static_cast<std::int32_t>(*x), static_cast<std::int32_t>(*y), 0};
  for (std::string_view rest = text.substr(plus); !rest.empty();) {
    rest.remove_prefix(1);  // the '+'
    const std::string_view name = rest.substr(0, std::min(rest.find('+'), rest.size()));
    const auto button = std::find_if(BUTTONS.begin(), BUTTONS.end(),
                                     [name](const auto& b) { return same_name(b.first, name); });
    if (button == BUTTONS.end()) return std::nullopt;
    pointer.buttons = static_cast<std::uint8_t>(pointer.buttons | button->second);
    rest.remove_prefix(name.size());
  }
  return pointer;
}

// `text` after `prefix` ("mouse:"), in any case; nullopt when it does not start so.
std::optional<std::string_view> after(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size() || !same_name(text.substr(0, prefix.size()), prefix)) {
    return std::nullopt;
  }
  return text.substr(prefix.size());
}

// Appends the input of one word of a list; false for a word the list does not take.
bool input_of_word(std::string_view word, std::vector<pc::Input>& inputs) {
  if (const auto click = after(word, "click:")) {
    const auto pointer = pointer_of(*click);
    if (!pointer || (pointer->buttons & (pointer->buttons - 1)) != 0) return false;  // one button
    pc::Pointer pressed = *pointer;
    if (pressed.buttons == 0) pressed.buttons = pc::BUTTON_LEFT;
    pc::Pointer released = pressed;
    released.buttons = 0;
    inputs.push_back({pc::Input::Kind::pointer, 0, pressed, 0});
    inputs.push_back({pc::Input::Kind::pointer, 0, released, 0});
    return true;
  }
  // A point after the last '@', unless that '@' is the whole name ("@" is Shift+2).
  std::uint64_t point = 0;
  const std::size_t at = word.rfind('@');
  if (at != std::string_view::npos && at > 0 && at + 1 < word.size()) {
    const auto number = decimal(word.substr(at + 1), 1, std::numeric_limits<std::int64_t>::max());
    if (!number) return false;
    point = *number;
    word = word.substr(0, at);
  }
  if (const auto state = after(word, "mouse:")) {
    const auto pointer = pointer_of(*state);
    if (!pointer) return false;
    inputs.push_back({pc::Input::Kind::pointer, 0, *pointer, point});
    return true;
  }
  const auto stored = keystroke_for_name(word);
  if (!stored) return false;
  inputs.push_back({pc::Input::Kind::key, *stored, {}, point});
  return true;
}

}  // namespace

std::optional<std::uint16_t> keystroke(std::string_view base, Modifiers modifiers) {
  const Keyboard& board = keyboard();
  const Key* key = nullptr;
  for (const Key& candidate : board.keys) {
    if (same_name(candidate.name, base)) {
      key = &candidate;
      break;
    }
  }
  if (!key) {
    for (const Alias& alias : board.aliases) {
      if (same_name(alias.name, base)) {
        key = &board.keys[alias.key];
        modifiers.shift = modifiers.shift || alias.shift;
        break;
      }
    }
  }
  if (!key) return std::nullopt;

  // The BIOS looks at Alt first, then Ctrl, then Shift. Ctrl+Alt+Delete restarts the machine.
  std::uint16_t result = key->normal;
  if (modifiers.alt) {
    if (modifiers.ctrl && is_delete(key->name)) return std::nullopt;
    result = key->alt;
  } else if (modifiers.ctrl) {
    result = key->ctrl;
  } else if (modifiers.shift) {
    result = key->shift;
  }
  if (result == NONE) return std::nullopt;
  return result;
}

std::optional<std::uint16_t> keystroke_for_name(std::string_view name) {
  if (const auto word = hex_word(name)) return word;
  Modifiers modifiers;
  for (;;) {
    const std::size_t plus = name.find('+');
    if (plus == std::string_view::npos || plus == 0) break;  // "+" alone is a base name
    const std::string_view modifier = name.substr(0, plus);
    if (same_name(modifier, "Shift")) {
      modifiers.shift = true;
    } else if (same_name(modifier, "Ctrl") || same_name(modifier, "Control")) {
      modifiers.ctrl = true;
    } else if (same_name(modifier, "Alt")) {
      modifiers.alt = true;
    } else {
      return std::nullopt;
    }
    name.remove_prefix(plus + 1);
  }
  if (name.empty()) return std::nullopt;
  return keystroke(name, modifiers);
}

std::optional<std::vector<pc::Input>> parse_input_list(std::string_view text,
                                                       std::string* bad_word) {
  std::vector<pc::Input> inputs;
  std::size_t at = 0;
  while (at < text.size()) {
    if (std::isspace(static_cast<unsigned char>(text[at]))) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    const std::string_view word = text.substr(at, end - at);
    if (!input_of_word(word, inputs)) {
      if (bad_word) *bad_word = std::string(word);
      return std::nullopt;
    }
    at = end;
  }
  return inputs;
}

std::string mouse_word(const pc::Pointer& pointer) {
  std::string word = "mouse:" + std::to_string(pointer.x) + "," + std::to_string(pointer.y);
  for (const auto& [name, bit] : BUTTONS) {
    if (pointer.buttons & bit) (word += '+') += name;
  }
  return word;
}

std::string key_name_of(std::uint16_t word) {
  const auto& names = keyboard().name_of;
  if (const auto found = names.find(word); found != names.end()) return found->second;
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(word));
  return text;
}

std::span<const std::string_view> key_names() { return keyboard().names; }

}  // namespace frontend
