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

// The base name of a key outside the character block; keypad keys by the Num Lock state.
const char* other_key(SDL_Scancode scancode, bool num_lock) {
  switch (scancode) {
    case SDL_SCANCODE_SPACE:
      return "space";
    case SDL_SCANCODE_ESCAPE:
      return "Escape";
    case SDL_SCANCODE_BACKSPACE:
      return "BackSpace";
    case SDL_SCANCODE_TAB:
      return "Tab";
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2:
      return "Enter";
    case SDL_SCANCODE_F1:
      return "F1";
    case SDL_SCANCODE_F2:
      return "F2";
    case SDL_SCANCODE_F3:
      return "F3";
    case SDL_SCANCODE_F4:
      return "F4";
    case SDL_SCANCODE_F5:
      return "F5";
    case SDL_SCANCODE_F6:
      return "F6";
    case SDL_SCANCODE_F7:
      return "F7";
    case SDL_SCANCODE_F8:
      return "F8";
    case SDL_SCANCODE_F9:
      return "F9";
    case SDL_SCANCODE_F10:
      return "F10";
    case SDL_SCANCODE_HOME:
      return "Home";
    case SDL_SCANCODE_UP:
      return "Up";
    case SDL_SCANCODE_PAGEUP:
      return "Page_Up";
    case SDL_SCANCODE_LEFT:
      return "Left";
    case SDL_SCANCODE_RIGHT:
      return "Right";
    case SDL_SCANCODE_END:
      return "End";
    case SDL_SCANCODE_DOWN:
      return "Down";
    case SDL_SCANCODE_PAGEDOWN:
      return "Page_Down";
    case SDL_SCANCODE_INSERT:
      return "Insert";
    case SDL_SCANCODE_DELETE:
      return "Delete";
    case SDL_SCANCODE_KP_DIVIDE:
      return "KP_Divide";
    case SDL_SCANCODE_KP_MULTIPLY:
      return "KP_Multiply";
    case SDL_SCANCODE_KP_MINUS:
      return "KP_Subtract";
    case SDL_SCANCODE_KP_PLUS:
      return "KP_Add";
    case SDL_SCANCODE_KP_ENTER:
      return "KP_Enter";
    case SDL_SCANCODE_KP_0:
      return num_lock ? "KP_0" : "KP_Insert";
    case SDL_SCANCODE_KP_1:
      return num_lock ? "KP_1" : "KP_End";
    case SDL_SCANCODE_KP_2:
      return num_lock ? "KP_2" : "KP_Down";
    case SDL_SCANCODE_KP_3:
      return num_lock ? "KP_3" : "KP_Page_Down";
    case SDL_SCANCODE_KP_4:
      return num_lock ? "KP_4" : "KP_Left";
    case SDL_SCANCODE_KP_5:
      return num_lock ? "KP_5" : "KP_Begin";
    case SDL_SCANCODE_KP_6:
      return num_lock ? "KP_6" : "KP_Right";
    case SDL_SCANCODE_KP_7:
      return num_lock ? "KP_7" : "KP_Home";
    case SDL_SCANCODE_KP_8:
      return num_lock ? "KP_8" : "KP_Up";
    case SDL_SCANCODE_KP_9:
      return num_lock ? "KP_9" : "KP_Page_Up";
    case SDL_SCANCODE_KP_PERIOD:
      return num_lock ? "KP_Decimal" : "KP_Delete";
    default:
      return nullptr;
  }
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
