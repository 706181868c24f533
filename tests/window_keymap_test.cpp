// The window's key presses as the PC keyboard BIOS stores them (scan code high, character low),
// the shift flags of its data area, and the keys the window keeps for itself. The key events are
// made as SDL reports them; nothing here opens a display.
#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "window/keymap.hpp"

namespace {

constexpr std::uint16_t NO_KEYSTROKE = 0;  // the BIOS stores nothing

SDL_Keysym key(SDL_Keycode sym, SDL_Scancode scancode, unsigned mod = KMOD_NONE) {
  return SDL_Keysym{scancode, sym, static_cast<std::uint16_t>(mod), 0};
}

struct KeyCase {
  const char* what;
  SDL_Keysym key;
  std::uint16_t word;  // NO_KEYSTROKE for none
};

void expect_words(const KeyCase* begin, const KeyCase* end) {
  for (const KeyCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->what);
    const std::optional<std::uint16_t> word = frontend::keystroke_for(c->key);
    if (c->word == NO_KEYSTROKE) {
      EXPECT_FALSE(word) << std::hex << *word;
    } else {
      ASSERT_TRUE(word);
      EXPECT_EQ(*word, c->word) << std::hex << *word << " not " << c->word;
    }
  }
}

TEST(WindowKeymap, TypewriterKeysWithShiftCtrlAltAndCapsLock) {
  const KeyCase cases[] = {
      {"a", key(SDLK_a, SDL_SCANCODE_A), 0x1E61},
      {"left Shift+a", key(SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT), 0x1E41},
      {"right Shift+a", key(SDLK_a, SDL_SCANCODE_A, KMOD_RSHIFT), 0x1E41},
      {"Caps Lock a", key(SDLK_a, SDL_SCANCODE_A, KMOD_CAPS), 0x1E41},
      {"Caps Lock Shift+a", key(SDLK_a, SDL_SCANCODE_A, KMOD_CAPS | KMOD_LSHIFT), 0x1E61},
      {"Ctrl+a", key(SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL), 0x1E01},
      {"right Ctrl+c", key(SDLK_c, SDL_SCANCODE_C, KMOD_RCTRL), 0x2E03},
      {"Ctrl+m, which is Enter's character", key(SDLK_m, SDL_SCANCODE_M, KMOD_LCTRL), 0x320D},
      {"Alt+x", key(SDLK_x, SDL_SCANCODE_X, KMOD_LALT), 0x2D00},
      {"z", key(SDLK_z, SDL_SCANCODE_Z), 0x2C7A},
      {"1", key(SDLK_1, SDL_SCANCODE_1), 0x0231},
      {"0", key(SDLK_0, SDL_SCANCODE_0), 0x0B30},
      {"Shift+1", key(SDLK_1, SDL_SCANCODE_1, KMOD_LSHIFT), 0x0221},
      {"Caps Lock leaves digits alone", key(SDLK_1, SDL_SCANCODE_1, KMOD_CAPS), 0x0231},
      {"Ctrl+2", key(SDLK_2, SDL_SCANCODE_2, KMOD_LCTRL), 0x0300},
      {"Ctrl+1 has no code", key(SDLK_1, SDL_SCANCODE_1, KMOD_LCTRL), NO_KEYSTROKE},
      {"minus", key(SDLK_MINUS, SDL_SCANCODE_MINUS), 0x0C2D},
      {"Shift+minus", key(SDLK_MINUS, SDL_SCANCODE_MINUS, KMOD_LSHIFT), 0x0C5F},
      {"Caps Lock leaves punctuation alone", key(SDLK_MINUS, SDL_SCANCODE_MINUS, KMOD_CAPS),
       0x0C2D},
      {"equal", key(SDLK_EQUALS, SDL_SCANCODE_EQUALS), 0x0D3D},
      {"bracketleft", key(SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET), 0x1A5B},
      {"Ctrl+bracketleft", key(SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, KMOD_LCTRL), 0x1A1B},
      {"semicolon", key(SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON), 0x273B},
      {"apostrophe", key(SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE), 0x2827},
      {"grave", key(SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE), 0x2960},
      {"backslash", key(SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH), 0x2B5C},
      {"comma", key(SDLK_COMMA, SDL_SCANCODE_COMMA), 0x332C},
      {"period", key(SDLK_PERIOD, SDL_SCANCODE_PERIOD), 0x342E},
      {"slash", key(SDLK_SLASH, SDL_SCANCODE_SLASH), 0x352F},
      {"Shift+slash", key(SDLK_SLASH, SDL_SCANCODE_SLASH, KMOD_RSHIFT), 0x353F},
  };
  expect_words(std::begin(cases), std::end(cases));
}

// Letters and the US punctuation follow the host's layout; other character keys their position.
TEST(WindowKeymap, LettersFollowTheLayoutOtherCharacterKeysTheirPosition) {
  const KeyCase cases[] = {
      {"German layout: z where US has y", key(SDLK_z, SDL_SCANCODE_Y), 0x2C7A},
      {"German layout: y where US has z", key(SDLK_y, SDL_SCANCODE_Z), 0x1579},
      {"French layout: a where US has q", key(SDLK_a, SDL_SCANCODE_Q), 0x1E61},
      {"French layout: & on the 1 key", key(SDLK_AMPERSAND, SDL_SCANCODE_1), 0x0231},
      {"French layout: Shift on the 1 key", key(SDLK_AMPERSAND, SDL_SCANCODE_1, KMOD_LSHIFT),
       0x0221},
      {"German layout: sharp s on the minus key", key(0xDF, SDL_SCANCODE_MINUS), 0x0C2D},
      {"Dvorak layout: slash where US has bracketleft", key(SDLK_SLASH, SDL_SCANCODE_LEFTBRACKET),
       0x352F},
  };
  expect_words(std::begin(cases), std::end(cases));
}

TEST(WindowKeymap, ControlFunctionCursorAndKeypadKeys) {
  const KeyCase cases[] = {
      {"space", key(SDLK_SPACE, SDL_SCANCODE_SPACE), 0x3920},
      {"Escape", key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE), 0x011B},
      {"Backspace", key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE), 0x0E08},
      {"Tab", key(SDLK_TAB, SDL_SCANCODE_TAB), 0x0F09},
      {"Shift+Tab", key(SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LSHIFT), 0x0F00},
      {"Enter", key(SDLK_RETURN, SDL_SCANCODE_RETURN), 0x1C0D},
      {"Ctrl+Enter", key(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LCTRL), 0x1C0A},
      {"F1", key(SDLK_F1, SDL_SCANCODE_F1), 0x3B00},
      {"Shift+F1", key(SDLK_F1, SDL_SCANCODE_F1, KMOD_LSHIFT), 0x5400},
      {"Ctrl+F1", key(SDLK_F1, SDL_SCANCODE_F1, KMOD_LCTRL), 0x5E00},
      {"Alt+F1", key(SDLK_F1, SDL_SCANCODE_F1, KMOD_LALT), 0x6800},
      {"F10", key(SDLK_F10, SDL_SCANCODE_F10), 0x4400},
      // The grey cursor keys, in the enhanced keyboard's form.
      {"Home", key(SDLK_HOME, SDL_SCANCODE_HOME), 0x47E0},
      {"Up", key(SDLK_UP, SDL_SCANCODE_UP), 0x48E0},
      {"Page Up", key(SDLK_PAGEUP, SDL_SCANCODE_PAGEUP), 0x49E0},
      {"Left", key(SDLK_LEFT, SDL_SCANCODE_LEFT), 0x4BE0},
      {"Right", key(SDLK_RIGHT, SDL_SCANCODE_RIGHT), 0x4DE0},
      {"End", key(SDLK_END, SDL_SCANCODE_END), 0x4FE0},
      {"Down", key(SDLK_DOWN, SDL_SCANCODE_DOWN), 0x50E0},
      {"Page Down", key(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN), 0x51E0},
      {"Insert", key(SDLK_INSERT, SDL_SCANCODE_INSERT), 0x52E0},
      {"Delete", key(SDLK_DELETE, SDL_SCANCODE_DELETE), 0x53E0},
      // The keypad: cursor keys with Num Lock off, digits with it on, Shift inverting it.
      {"keypad 7", key(SDLK_KP_7, SDL_SCANCODE_KP_7), 0x4700},
      {"keypad 7, Num Lock", key(SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NUM), 0x4737},
      {"keypad Shift+7, Num Lock", key(SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NUM | KMOD_LSHIFT),
       0x4700},
      // Keypad 5 without Num Lock: only the enhanced read functions return it.
      {"keypad 5", key(SDLK_KP_5, SDL_SCANCODE_KP_5), 0x4CF0},
      {"keypad 0, Num Lock", key(SDLK_KP_0, SDL_SCANCODE_KP_0, KMOD_NUM), 0x5230},
      {"keypad 2", key(SDLK_KP_2, SDL_SCANCODE_KP_2), 0x5000},
      {"keypad period", key(SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD), 0x5300},
      {"keypad period, Num Lock", key(SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NUM), 0x532E},
      {"keypad Alt+7, Num Lock, composes", key(SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NUM | KMOD_LALT),
       NO_KEYSTROKE},
      {"keypad +", key(SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS), 0x4E2B},
      {"keypad -", key(SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS), 0x4A2D},
      {"keypad *", key(SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY), 0x372A},
      {"keypad /", key(SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE), 0xE02F},
      {"keypad Enter", key(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER), 0xE00D},
  };
  expect_words(std::begin(cases), std::end(cases));
}

TEST(WindowKeymap, KeysThePcKeyboardStoresNothingFor) {
  const KeyCase cases[] = {
      {"left Shift alone", key(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT), NO_KEYSTROKE},
      {"right Ctrl alone", key(SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_RCTRL), NO_KEYSTROKE},
      {"Alt alone", key(SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT), NO_KEYSTROKE},
      {"Caps Lock", key(SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK), NO_KEYSTROKE},
      {"Num Lock", key(SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR), NO_KEYSTROKE},
      {"the Windows key", key(SDLK_LGUI, SDL_SCANCODE_LGUI, KMOD_LGUI), NO_KEYSTROKE},
      {"the menu key", key(SDLK_APPLICATION, SDL_SCANCODE_APPLICATION), NO_KEYSTROKE},
      {"F13", key(SDLK_F13, SDL_SCANCODE_F13), NO_KEYSTROKE},
      {"a volume key", key(SDLK_VOLUMEUP, SDL_SCANCODE_VOLUMEUP), NO_KEYSTROKE},
  };
  expect_words(std::begin(cases), std::end(cases));
}

TEST(WindowKeymap, ShiftFlagsAsTheBiosDataAreaHoldsThem) {
  const struct {
    const char* what;
    unsigned mod;
    std::uint8_t flags;
  } cases[] = {
      {"nothing held", KMOD_NONE, 0x00},
      {"right Shift", KMOD_RSHIFT, 0x01},
      {"left Shift", KMOD_LSHIFT, 0x02},
      {"both Shift keys", KMOD_LSHIFT | KMOD_RSHIFT, 0x03},
      {"left Ctrl", KMOD_LCTRL, 0x04},
      {"right Ctrl", KMOD_RCTRL, 0x04},
      {"left Alt", KMOD_LALT, 0x08},
      {"right Alt", KMOD_RALT, 0x08},
      {"Num Lock on", KMOD_NUM, 0x20},
      {"Caps Lock on", KMOD_CAPS, 0x40},
      {"the Windows key: no flag", KMOD_LGUI, 0x00},
      {"Ctrl+Alt with both locks", KMOD_LCTRL | KMOD_RALT | KMOD_NUM | KMOD_CAPS, 0x6C},
      {"left Shift, Ctrl, Num Lock", KMOD_LSHIFT | KMOD_RCTRL | KMOD_NUM, 0x26},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(frontend::shift_flags(c.mod), c.flags);
  }
}

TEST(WindowKeymap, TheWindowKeepsFullscreenScalingAndScreenshotKeysForItself) {
  using frontend::HostKey;
  const struct {
    const char* what;
    SDL_Keysym key;
    HostKey host_key;
  } cases[] = {
      {"F11", key(SDLK_F11, SDL_SCANCODE_F11), HostKey::fullscreen},
      {"Ctrl+F11", key(SDLK_F11, SDL_SCANCODE_F11, KMOD_LCTRL), HostKey::fullscreen},
      {"Shift+F11", key(SDLK_F11, SDL_SCANCODE_F11, KMOD_LSHIFT), HostKey::scaling},
      {"right Shift+F11", key(SDLK_F11, SDL_SCANCODE_F11, KMOD_RSHIFT), HostKey::scaling},
      {"Alt+Enter", key(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT), HostKey::fullscreen},
      {"right Alt+keypad Enter", key(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_RALT),
       HostKey::fullscreen},
      {"F12", key(SDLK_F12, SDL_SCANCODE_F12), HostKey::screenshot},
      {"Print Screen", key(SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN), HostKey::screenshot},
      {"Enter", key(SDLK_RETURN, SDL_SCANCODE_RETURN), HostKey::none},
      {"Ctrl+Enter", key(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LCTRL), HostKey::none},
      {"Alt+x", key(SDLK_x, SDL_SCANCODE_X, KMOD_LALT), HostKey::none},
      {"F10", key(SDLK_F10, SDL_SCANCODE_F10), HostKey::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(frontend::host_key(c.key), c.host_key);
  }
}

}  // namespace
