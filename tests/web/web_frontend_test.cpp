// The browser front end's own parsing: the page's address and the browser's key codes. Key words
// are those of the IBM PC keyboard BIOS: scan code set 1 in the high byte, the character code
// (ASCII, or 00h / E0h for keys that type none) in the low byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/settings.hpp"
#include "web/dom_keys.hpp"
#include "web/query.hpp"

namespace {

using frontend::DomKeyState;
using frontend::PageSettings;
using frontend::read_query;
using frontend::SettingsError;

// Returns the text of the SettingsError that read_query throws, or an empty string when the query
// is accepted. The tests compare the result with a full message, so a query accepted by mistake
// fails there as a mismatch with "". An exception of another type is not caught here and fails the
// running test.
std::string error_of(const std::string& query) {
  try {
    read_query(query);
  } catch (const SettingsError& error) {
    return error.message;
  }
  return "";
}

// The message for the program= that `query` gives, on a page of `names`; empty when it runs one.
std::string program_error(const std::string& query, const std::vector<std::string_view>& names) {
  try {
    // Only the exception matters, so the index is dropped by the cast. read_query runs inside the
    // same try, which means an error in the address itself comes back from here too; only the
    // exact text tells the two sources apart.
    static_cast<void>(frontend::chosen_program(read_query(query).program, names));
  } catch (const SettingsError& error) {
    return error.message;
  }
  return "";
}

TEST(PageAddress, SettingsMapToTheEnvironmentNames) {
  // Values pass through as plain text at this stage: pace=off is taken here, although the message
  // for pace=fast further down allows only max or a number. Checking these values is left to
  // read_settings.
  const PageSettings settings =
      read_query("?keys=a&adapter=ega&transfer_buffer=16&start_mode=13h&pace=off&mouse=3");
  const std::map<std::string, std::string> expected = {
      {"VGA_KEYS", "a"},         {"VGA_ADAPTER", "ega"}, {"VGA_TRANSFER_BUFFER", "16"},
      {"VGA_START_MODE", "13h"}, {"VGA_PACE", "off"},    {"VGA_MOUSE", "3"},
  };
  // Whole maps are compared, so a variable made for a parameter that the query does not give would
  // fail this as surely as a lost one.
  EXPECT_EQ(settings.environment, expected);
  // The query has no scale=, so this pins the default.
  EXPECT_EQ(settings.scaling, frontend::Scaling::fit);
  // Every parameter, decoded, in order: the page's links are made of these.
  const std::vector<std::pair<std::string, std::string>> parameters = {
      {"keys", "a"},         {"adapter", "ega"}, {"transfer_buffer", "16"},
      {"start_mode", "13h"}, {"pace", "off"},    {"mouse", "3"}};
  EXPECT_EQ(settings.parameters, parameters);
}

TEST(PageAddress, ValuesArePercentDecodedOnly) {
  struct Case {
    const char* query;
    const char* keys;
  };
  // The hex digits of an escape may be in either case: %2b and %2B both give '+', and %41%7e gives
  // 41h 7Eh, "A~".
  const Case cases[] = {
      {"keys=Ctrl+M", "Ctrl+M"},  // no leading '?', and '+' is not a space
      {"?keys=Ctrl+M%20Enter", "Ctrl+M Enter"},
      {"?keys=%2b%2B", "++"},
      {"?keys=%41%7e", "A~"},
      {"?&&keys=a&", "a"},         // empty parts are skipped
      {"?keys=a=b", "a=b"},        // the first '=' ends the name
      {"?k%65ys=Enter", "Enter"},  // names are decoded too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    // at() throws when the variable was not made, so a lost parameter fails the test instead of
    // being read as an empty value.
    EXPECT_EQ(read_query(c.query).environment.at("VGA_KEYS"), c.keys);
  }
  EXPECT_TRUE(read_query("").environment.empty());
  EXPECT_TRUE(read_query("?").environment.empty());
  // A name without '=' counts as given with an empty value: the variable exists and is "", unlike
  // the queries above, which make no variable.
  EXPECT_EQ(read_query("?adapter").environment.at("VGA_ADAPTER"), "");
  EXPECT_EQ(read_query("?k%65ys=Right%20Enter&program=vga_demo").parameters,
            (std::vector<std::pair<std::string, std::string>>{{"keys", "Right Enter"},
                                                              {"program", "vga_demo"}}));
}

// A parameter given twice, also once under an escaped name, is refused: the page and the links
// it makes read the address one way.
TEST(PageAddress, AParameterGivenTwiceIsRefused) {
  struct Case {
    const char* query;
    const char* message;
  };
  // Names are compared after decoding, so k%65ys (65h is 'e') collides with keys, yet the message
  // quotes the second part as it was typed. The two need not be neighbours, and an empty value
  // counts as given, as in program= followed by a second program.
  const Case cases[] = {
      {"?keys=a&keys=b",
       "keys= is given twice in the address (the second time as 'keys=b'); each parameter of the "
       "page takes one value"},
      {"?program=mandelbrot_explorer&keys=Right&k%65ys=",
       "keys= is given twice in the address (the second time as 'k%65ys='); each parameter of "
       "the page takes one value"},
      {"?scale=1&pace=max&scale",
       "scale= is given twice in the address (the second time as 'scale'); each parameter of the "
       "page takes one value"},
      {"?program=&%70rogram=vga_demo",
       "program= is given twice in the address (the second time as '%70rogram=vga_demo'); each "
       "parameter of the page takes one value"},
      // An unknown name is named as unknown, given once or twice.
      {"?x=1&x=2",
       "'x' is not a setting of the page; it takes program, keys, adapter, transfer_buffer, "
       "start_mode, pace, mouse and scale (see docs/page.md)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(error_of(c.query), c.message);
  }
}

TEST(PageAddress, Scale) {
  using frontend::Scaling;
  struct Case {
    const char* query;
    Scaling scaling;
    int scale;
  };
  // A scale of 0 means that no number was given. With Scaling::whole it stands for the largest
  // whole number that fits, which is why a typed 0 is among the refused values below.
  const Case cases[] = {
      {"", Scaling::fit, 0},
      {"?scale=fit", Scaling::fit, 0},
      {"?scale=", Scaling::whole, 0},
      {"?scale", Scaling::whole, 0},
      {"?scale=1", Scaling::whole, 1},
      {"?scale=3", Scaling::whole, 3},
      {"?scale=64", Scaling::whole, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const PageSettings settings = read_query(c.query);
    EXPECT_EQ(settings.scaling, c.scaling);
    EXPECT_EQ(settings.scale, c.scale);
  }
  // The values just outside the range are here (0 and 65), along with a number too big for 32
  // bits, which must be refused and not wrap into the range. The match is exact: leading spaces,
  // trailing letters and other capitals are all refused.
  for (const char* bad : {"0", "65", "-1", "1.5", "x", "2x", " 2", "99999999999", "Fit", "fit2"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(error_of(std::string("?scale=") + bad),
              std::string("scale='") + bad +
                  "' is not valid; it takes fit (the default), a whole number of CSS pixels per "
                  "picture pixel from 1 to 64, or nothing for the largest whole number that fits");
  }
}

TEST(PageAddress, BadParametersAreNamed) {
  EXPECT_EQ(error_of("?keys=a&display=headless"),
            "'display' is not a setting of the page; it takes program, keys, adapter, "
            "transfer_buffer, start_mode, pace, mouse and scale (see docs/page.md)");
  EXPECT_EQ(error_of("?VGA_KEYS=a"),
            "'VGA_KEYS' is not a setting of the page; it takes program, keys, adapter, "
            "transfer_buffer, start_mode, pace, mouse and scale (see docs/page.md)");
  // The five ways to fail: no hex digits, one digit, a bare '%' at the end, the well-formed but
  // forbidden %00, and a bad second digit. The message quotes the value undecoded, since it has no
  // decoded form.
  for (const char* bad : {"%zz", "%4", "a%", "%00", "%g1"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(error_of(std::string("?keys=") + bad),
              std::string("keys='") + bad +
                  "' has a bad percent escape; '%' takes two hex digits, and %00 is not allowed");
  }
  // With the bad escape in the name there is no parameter to name, so the message quotes the whole
  // part.
  EXPECT_EQ(error_of("?ke%ys=a"), "the address has a bad percent escape in 'ke%ys=a'");

  // The address text is quoted escaped and cut, so that a message stays one short line.
  const std::string flood(100000, 'n');
  // Each query reaches a message by another road: unknown name, bad escape in a name, bad escape
  // in a value, bad scale, and control characters in a name. The last is wrapped in std::string
  // because the elements of the braced list must all have one type.
  for (const std::string& query :
       {"?" + flood + "=1", "?" + flood + "%zz=1", "?keys=" + flood + "%zz", "?scale=" + flood,
        std::string("?a\x1B]0;x\x07\nb=1")}) {
    const std::string message = error_of(query);
    // On failure only the first 300 characters are printed, so that an uncut message does not
    // flood the test log.
    EXPECT_LT(message.size(), 400u) << message.substr(0, 300);
    EXPECT_EQ(message.find_first_of("\n\x1B\x07"), std::string::npos) << message;
  }
  // rfind with position 0 can match only at the start, so a result of 0 means that the message
  // begins with this text. The newline, 0Ah, must appear as the four characters \x0A.
  EXPECT_EQ(error_of("?a\nb=1").rfind("'a\\x0Ab' is not a setting", 0), 0u);
}

TEST(PageAddress, ProgramChoosesAmongThePagesPrograms) {
  using frontend::chosen_program;
  const std::vector<std::string_view> three = {"mandelbrot", "vga_demo", "mandelbrot_explorer"};
  EXPECT_EQ(read_query("?program=vga_demo&keys=a").program, "vga_demo");
  EXPECT_EQ(read_query("?keys=a").program, "");
  // chosen_program gives an index into the list. An absent program= and an empty one both select
  // entry 0, so the order of the list decides the default.
  EXPECT_EQ(chosen_program(read_query("").program, three), 0u);
  EXPECT_EQ(chosen_program(read_query("?program=").program, three), 0u);
  EXPECT_EQ(chosen_program(read_query("?program=mandelbrot").program, three), 0u);
  EXPECT_EQ(chosen_program(read_query("?program=vga_d%65mo").program, three), 1u);
  EXPECT_EQ(chosen_program(read_query("?program=mandelbrot_explorer").program, three), 2u);

  // The end of the message follows the list `three`: its first name is marked as the default and
  // the last is joined with "or". Changing the list means changing this text.
  const std::string takes =
      "' is not valid; it takes mandelbrot (the default), vga_demo or mandelbrot_explorer";
  struct Case {
    const char* query;
    const char* quoted;
  };
  const Case cases[] = {
      {"?program=viewer", "viewer"},
      {"?program=VGA_DEMO", "VGA_DEMO"},  // names are exact
      {"?program=vga_demo%20", "vga_demo "},
      {"?program=%1B%5B2J", "\\x1B[2J"},  // a control, escaped: the message stays one line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(program_error(c.query, three), std::string("program='") + c.quoted + takes);
  }
  // A page of one program takes none by name.
  const std::vector<std::string_view> one = {""};
  EXPECT_EQ(chosen_program("", one), 0u);
  EXPECT_EQ(program_error("?program=mandelbrot", one),
            "program='mandelbrot' is not valid; it takes nothing on this page, which has one "
            "program");
}

// Through the environment they make, the page's settings go through the desktop's checks; the
// messages name them as the page does.
TEST(PageAddress, SettingsAreReadAsFromTheEnvironment) {
  // Decoded, the keys value is "Ctrl+M Enter mouse:3,4+left@12". The '+' signs may stand bare or
  // as %2B, since a bare one is not turned into a space.
  const PageSettings page = read_query(
      "?keys=Ctrl+M%20Enter%20mouse%3A3%2C4%2Bleft%4012&adapter=ega&start_mode=10&mouse=none");
  const frontend::Settings settings = frontend::read_settings(frontend::environment_of(page));
  // The mouse word becomes one pointer input: position 3,4, left button as 1, and the 12 after '@'
  // in the last field. Inputs keep the order in which they were typed.
  EXPECT_EQ(settings.keys, (std::vector<pc::Input>{{pc::Input::Kind::key, 0x320D, {}, 0},
                                                   {pc::Input::Kind::key, 0x1C0D, {}, 0},
                                                   {pc::Input::Kind::pointer, 0, {3, 4, 1}, 12}}));
  EXPECT_EQ(settings.machine.mouse_buttons, 0);
  EXPECT_EQ(settings.machine.adapter, pc::Adapter::ega);
  // Mode numbers are read as hex even without an 'h', so start_mode=10 is 10h and not ten.
  EXPECT_EQ(settings.machine.start_mode, 0x10);

  struct Case {
    const char* query;
    const char* message;
  };
  // 65537 and 100h lie one past their upper limits. In the last case each value is valid alone and
  // only the pair is refused, so that check needs both settings.
  const Case cases[] = {
      {"?pace=fast",
       "pace='fast' is not valid; it takes max (the default) or a number of platform operations "
       "a second, 1 to 1000000000"},
      {"?adapter=cga", "adapter='cga' is not valid; it takes vga (the default) or ega"},
      {"?transfer_buffer=65537",
       "transfer_buffer='65537' is not valid; it takes a size in bytes from 0 to 65536 (default "
       "16384)"},
      {"?start_mode=100h",
       "start_mode='100h' is not valid; it takes a video mode number in hex, 00 to FF (default "
       "03)"},
      {"?keys=a%20VGA_PACE",
       "keys: 'VGA_PACE' is not a key name or a mouse word; it takes key names and mouse words "
       "separated by spaces, such as 'a Escape Ctrl+M KP_Enter Enter click:320,240 "
       "mouse:10,20+left@5000' (see docs/keys-and-mouse.md)"},
      {"?adapter=ega&start_mode=12",
       "start_mode=12 is not valid with adapter=ega: that adapter has no mode 11h, 12h or 13h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    try {
      // Passing parameter_of makes the messages say pace= or keys: as the page does, in place of
      // the environment names.
      frontend::read_settings(frontend::environment_of(read_query(c.query)),
                              frontend::parameter_of);
      // Without this line a wrongly accepted query would throw nothing and the case would pass
      // unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const SettingsError& error) {
      EXPECT_EQ(error.message, c.message);
    }
  }
}

// One key press as the browser reports it: `code` names the physical key, `key` what it types
// under the current layout and modifiers. `word` is empty when the press must give no keystroke.
struct KeyCase {
  const char* code;
  const char* key;
  DomKeyState state;
  std::optional<std::uint16_t> word;
};

constexpr DomKeyState NONE{};
// Designated initializers set one flag and leave the other members at their defaults. Their order
// must follow the declaration in DomKeyState, also where two flags are combined in the table
// below.
constexpr DomKeyState SHIFT{.shift = true};
constexpr DomKeyState CTRL{.ctrl = true};
constexpr DomKeyState ALT{.alt = true};
constexpr DomKeyState CAPS{.caps_lock = true};
constexpr DomKeyState NUM{.num_lock = true};

TEST(DomKeys, KeystrokeWords) {
  // For a Latin letter both bytes come from the typed letter: KeyQ typing "a" gives 1E61h, scan
  // code 1Eh of A and 61h. The Cyrillic letter has no such scan code, so KeyA's position decides.
  // Ctrl+M gives 0Dh, Alt+X 00h, and Shift with Caps Lock cancel out. Keypad 7 keeps scan code 47h
  // and changes only its low byte, 00h or 37h. Keypad Enter and '/' carry E0h in the high byte
  // instead, which separates E00Dh from the main Enter, 1C0Dh.
  const KeyCase cases[] = {
      // Letters follow the layout (the browser's key), Shift and Caps Lock.
      {"KeyA", "a", NONE, 0x1E61},
      {"KeyA", "A", SHIFT, 0x1E41},
      {"KeyA", "A", CAPS, 0x1E41},
      {"KeyA", "a", {.shift = true, .caps_lock = true}, 0x1E61},
      {"KeyQ", "a", NONE, 0x1E61},         // a French keyboard's A
      {"KeyZ", "y", NONE, 0x1579},         // a German keyboard's Y
      {"KeyA", "\xD1\x84", NONE, 0x1E61},  // a Russian layout: by position
      {"KeyM", "m", CTRL, 0x320D},
      {"KeyX", "x", ALT, 0x2D00},
      // Every other key by its position on a US keyboard.
      {"Digit1", "1", NONE, 0x0231},
      {"Digit1", "!", SHIFT, 0x0221},
      {"Digit1", "&", NONE, 0x0231},  // a French keyboard's 1 key
      {"Digit2", "@", CTRL, 0x0300},
      {"Digit1", "1", CTRL, std::nullopt},
      {"Minus", "-", NONE, 0x0C2D},
      {"Equal", "+", SHIFT, 0x0D2B},
      {"BracketLeft", "[", NONE, 0x1A5B},
      {"Semicolon", ";", NONE, 0x273B},
      {"Quote", "'", NONE, 0x2827},
      {"Backquote", "`", NONE, 0x2960},
      {"Backslash", "\\", NONE, 0x2B5C},
      {"IntlBackslash", "<", NONE, 0x2B5C},
      {"Comma", ",", NONE, 0x332C},
      {"Slash", "?", SHIFT, 0x353F},
      {"Space", " ", NONE, 0x3920},
      {"Escape", "Escape", NONE, 0x011B},
      {"Backspace", "Backspace", NONE, 0x0E08},
      {"Tab", "Tab", NONE, 0x0F09},
      {"Tab", "Tab", SHIFT, 0x0F00},
      {"Enter", "Enter", NONE, 0x1C0D},
      {"Enter", "Enter", CTRL, 0x1C0A},
      {"F1", "F1", NONE, 0x3B00},
      {"F10", "F10", SHIFT, 0x5D00},
      {"ArrowUp", "ArrowUp", NONE, 0x48E0},
      {"ArrowLeft", "ArrowLeft", NONE, 0x4BE0},
      {"PageDown", "PageDown", NONE, 0x51E0},
      {"Delete", "Delete", NONE, 0x53E0},
      // The keypad: digits with Num Lock on, cursor keys with it off.
      {"Numpad7", "Home", NONE, 0x4700},
      {"Numpad7", "7", NUM, 0x4737},
      {"NumpadDecimal", ".", NUM, 0x532E},
      {"NumpadEnter", "Enter", NONE, 0xE00D},
      {"NumpadAdd", "+", NONE, 0x4E2B},
      {"NumpadDivide", "/", NONE, 0xE02F},
      // Keys the BIOS stores nothing for, and the browser's own.
      {"ShiftLeft", "Shift", SHIFT, std::nullopt},
      {"ControlRight", "Control", CTRL, std::nullopt},
      {"MetaLeft", "Meta", NONE, std::nullopt},
      {"CapsLock", "CapsLock", CAPS, std::nullopt},
      {"F11", "F11", NONE, std::nullopt},
      {"F12", "F12", NONE, std::nullopt},
      {"Delete", "Delete", {.ctrl = true, .alt = true}, std::nullopt},
      {"", "Unidentified", NONE, std::nullopt},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.key);
    // Both sides are optionals, so a word where none is expected fails, and so does no word where
    // one is expected.
    EXPECT_EQ(frontend::dom_keystroke(c.code, c.key, c.state), c.word);
  }
}

TEST(DomKeys, ShiftFlags) {
  EXPECT_EQ(frontend::dom_shift_flags(NONE), 0x00);
  EXPECT_EQ(frontend::dom_shift_flags(SHIFT), 0x02);
  EXPECT_EQ(frontend::dom_shift_flags(CTRL), 0x04);
  EXPECT_EQ(frontend::dom_shift_flags(ALT), 0x08);
  EXPECT_EQ(frontend::dom_shift_flags(NUM), 0x20);
  EXPECT_EQ(frontend::dom_shift_flags(CAPS), 0x40);
  // All five flags together: 02h + 04h + 08h + 20h + 40h = 6Eh. Shift is reported as the BIOS bit
  // of the left Shift key; the bits for right Shift (01h) and Scroll Lock (10h) stay clear.
  EXPECT_EQ(frontend::dom_shift_flags({true, true, true, true, true}), 0x6E);
}

}  // namespace
