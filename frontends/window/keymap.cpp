#include "window/keymap.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "pc/bios/data_area.hpp"
#include "run/keys.hpp"

namespace frontend {
namespace {

// Character keys by the character they type unshifted on a US keyboard, as the key names of
// run/keys.hpp accept them.
bool is_character_key(SDL_Keycode code) {
  if ((code >= SDLK_a && code <= SDLK_z) || (code >= SDLK_0 && code <= SDLK_9)) return true;
  constexpr std::string_view punctuation = "-=[];'`\\,./";
  return code > 0 && code < 0x80 && punctuation.find(static_cast<char>(code)) != punctuation.npos;
}

// The US key name of a character key by its position.
std::optional<std::string> character_key_at(SDL_Scancode scancode) {
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    return std::string(1, static_cast<char>('a' + (scancode - SDL_SCANCODE_A)));
  }
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
    return std::string(1, static_cast<char>('1' + (scancode - SDL_SCANCODE_1)));
  }
  switch (scancode) {
    case SDL_SCANCODE_0:
      return "0";
    case SDL_SCANCODE_MINUS:
      return "minus";
    case SDL_SCANCODE_EQUALS:
      return "equal";
    case SDL_SCANCODE_LEFTBRACKET:
      return "bracketleft";
    case SDL_SCANCODE_RIGHTBRACKET:
      return "bracketright";
    case SDL_SCANCODE_SEMICOLON:
      return "semicolon";
    case SDL_SCANCODE_APOSTROPHE:
      return "apostrophe";
    case SDL_SCANCODE_GRAVE:
      return "grave";
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSBACKSLASH:
    case SDL_SCANCODE_NONUSHASH:
      return "backslash";
    case SDL_SCANCODE_COMMA:
      return "comma";
    case SDL_SCANCODE_PERIOD:
      return "period";
    case SDL_SCANCODE_SLASH:
      return "slash";
    default:
      return std::nullopt;
  }
}

// The keys outside the character block by their base names; a keypad key that Num Lock changes
// has the name it has with Num Lock off too.
struct OtherKey {
  SDL_Scancode scancode;
  const char* name;
  const char* without_num_lock = nullptr;
};
constexpr OtherKey OTHER_KEYS[] = {
    {SDL_SCANCODE_SPACE, "space"},
    {SDL_SCANCODE_ESCAPE, "Escape"},
    {SDL_SCANCODE_BACKSPACE, "BackSpace"},
    {SDL_SCANCODE_TAB, "Tab"},
    {SDL_SCANCODE_RETURN, "Enter"},
    {SDL_SCANCODE_RETURN2, "Enter"},
    {SDL_SCANCODE_F1, "F1"},
    {SDL_SCANCODE_F2, "F2"},
    {SDL_SCANCODE_F3, "F3"},
    {SDL_SCANCODE_F4, "F4"},
    {SDL_SCANCODE_F5, "F5"},
    {SDL_SCANCODE_F6, "F6"},
    {SDL_SCANCODE_F7, "F7"},
    {SDL_SCANCODE_F8, "F8"},
    {SDL_SCANCODE_F9, "F9"},
    {SDL_SCANCODE_F10, "F10"},
    {SDL_SCANCODE_HOME, "Home"},
    {SDL_SCANCODE_UP, "Up"},
    {SDL_SCANCODE_PAGEUP, "Page_Up"},
    {SDL_SCANCODE_LEFT, "Left"},
    {SDL_SCANCODE_RIGHT, "Right"},
    {SDL_SCANCODE_END, "End"},
    {SDL_SCANCODE_DOWN, "Down"},
    {SDL_SCANCODE_PAGEDOWN, "Page_Down"},
    {SDL_SCANCODE_INSERT, "Insert"},
    {SDL_SCANCODE_DELETE, "Delete"},
    {SDL_SCANCODE_KP_DIVIDE, "KP_Divide"},
    {SDL_SCANCODE_KP_MULTIPLY, "KP_Multiply"},
    {SDL_SCANCODE_KP_MINUS, "KP_Subtract"},
    {SDL_SCANCODE_KP_PLUS, "KP_Add"},
    {SDL_SCANCODE_KP_ENTER, "KP_Enter"},
    {SDL_SCANCODE_KP_0, "KP_0", "KP_Insert"},
    {SDL_SCANCODE_KP_1, "KP_1", "KP_End"},
    {SDL_SCANCODE_KP_2, "KP_2", "KP_Down"},
    {SDL_SCANCODE_KP_3, "KP_3", "KP_Page_Down"},
    {SDL_SCANCODE_KP_4, "KP_4", "KP_Left"},
    {SDL_SCANCODE_KP_5, "KP_5", "KP_Begin"},
    {SDL_SCANCODE_KP_6, "KP_6", "KP_Right"},
    {SDL_SCANCODE_KP_7, "KP_7", "KP_Home"},
    {SDL_SCANCODE_KP_8, "KP_8", "KP_Up"},
    {SDL_SCANCODE_KP_9, "KP_9", "KP_Page_Up"},
    {SDL_SCANCODE_KP_PERIOD, "KP_Decimal", "KP_Delete"},
};

// The base name of a key outside the character block, by the Num Lock state; nullptr for a key
// the PC keyboard lacks.
const char* other_key(SDL_Scancode scancode, bool num_lock) {
  for (const OtherKey& key : OTHER_KEYS) {
    if (key.scancode != scancode) continue;
    return num_lock || key.without_num_lock == nullptr ? key.name : key.without_num_lock;
  }
  return nullptr;
}

}  // namespace

std::optional<std::uint16_t> keystroke_for(const SDL_Keysym& key) {
  const auto mod = static_cast<unsigned>(key.mod);
  Modifiers modifiers{(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0};
  std::string name;
  if (is_character_key(key.sym)) {
    name.assign(1, static_cast<char>(key.sym));
  } else if (auto at = character_key_at(key.scancode)) {
    name = std::move(*at);
  } else if (const char* other = other_key(key.scancode, (mod & KMOD_NUM) != 0)) {
    name = other;
  } else {
    return std::nullopt;
  }
  // Caps Lock shifts the letters, and only them.
  if ((mod & KMOD_CAPS) && name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') {
    modifiers.shift = !modifiers.shift;
  }
  return keystroke(name, modifiers);
}

std::uint8_t shift_flags(unsigned mod) {
  using namespace pc::bios;
  unsigned flags = 0;
  if (mod & KMOD_RSHIFT) flags |= SHIFT_RIGHT_SHIFT;
  if (mod & KMOD_LSHIFT) flags |= SHIFT_LEFT_SHIFT;
  if (mod & KMOD_CTRL) flags |= SHIFT_CTRL;
  if (mod & KMOD_ALT) flags |= SHIFT_ALT;
  if (mod & KMOD_NUM) flags |= SHIFT_NUM_LOCK;
  if (mod & KMOD_CAPS) flags |= SHIFT_CAPS_LOCK;
  return static_cast<std::uint8_t>(flags);
}

HostKey host_key(const SDL_Keysym& key) {
  const bool alt = (key.mod & KMOD_ALT) != 0;
  const bool enter = key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER;
  const bool shift = (key.mod & KMOD_SHIFT) != 0;
  if (key.scancode == SDL_SCANCODE_F11 && shift) return HostKey::scaling;
  if (key.scancode == SDL_SCANCODE_F11 || (alt && enter)) return HostKey::fullscreen;
  if (key.scancode == SDL_SCANCODE_F12 || key.scancode == SDL_SCANCODE_PRINTSCREEN) {
    return HostKey::screenshot;
  }
  return HostKey::none;
}

}  // namespace frontend
