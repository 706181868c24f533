// The key names that VGA_KEYS takes and the keystroke words they stand for, also as the program
// reads them through the keyboard BIOS.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "pc/pc.hpp"
#include "run/keys.hpp"
#include "support/machine_fixture.hpp"

namespace {

constexpr std::uint16_t KEY_A = 0x1E61;

class ScriptedKeys : public test::MachineTest {
 protected:
  std::uint16_t read_key() {
    VGA_GRAPHICS::platform::REGISTER_SET registers;
    registers.AX = 0x0000;
    machine().real_mode_interrupt(0x16, registers);
    return registers.AX;
  }
};

TEST_F(ScriptedKeys, NamesAsTheProgramReadsThem) {
  const auto inputs = frontend::parse_input_list("a KP_Enter F11 Up Ctrl+M Enter");
  ASSERT_TRUE(inputs);
  machine().script_input(*inputs);
  EXPECT_EQ(read_key(), KEY_A);
  EXPECT_EQ(read_key(), 0x1C0D) << "keypad Enter";
  EXPECT_EQ(read_key(), 0x4800) << "F11 skipped, grey Up translated";
  EXPECT_EQ(read_key(), 0x320D);
  EXPECT_EQ(read_key(), 0x1C0D);
  EXPECT_THROW(read_key(), pc::Stop);
}

// Every word taken out of the buffer is told, as stored: read with AH=00h or AH=10h, skipped by
// AH=00h (F12), dropped by AH=01h (F11); a word AH=01h only looks at is not taken.
TEST_F(ScriptedKeys, EveryWordTakenOutOfTheBufferIsTold) {
  std::vector<std::uint16_t> taken;
  machine().on_input([&taken](const pc::InputReport& report) {
    if (report.kind == pc::InputReport::Kind::key_taken) taken.push_back(report.key);
  });
  machine().script_keys({0xE00D, 0x8600, 0x48E0, 0x8500, KEY_A, 0x011B});
  EXPECT_EQ(read_key(), 0x1C0D);
  EXPECT_EQ(read_key(), 0x4800) << "F12 skipped";
  VGA_GRAPHICS::platform::REGISTER_SET registers;
  registers.AX = 0x0100;  // F11 dropped, then a is waiting
  machine().real_mode_interrupt(0x16, registers);
  EXPECT_EQ(registers.AX, KEY_A);
  registers.AX = 0x1000;
  machine().real_mode_interrupt(0x16, registers);
  EXPECT_EQ(registers.AX, KEY_A);
  EXPECT_EQ(taken, (std::vector<std::uint16_t>{0xE00D, 0x8600, 0x48E0, 0x8500, KEY_A}));
}

// ---- Key names ----------------------------------------------------------------------------------

TEST(KeyNames, NamesGiveTheBiosKeystrokeWords) {
  struct Case {
    const char* name;
    std::uint16_t word;
  };
  const Case cases[] = {
      {"a", 0x1E61},
      {"A", 0x1E41},
      {"Shift+a", 0x1E41},
      {"q", 0x1071},
      {"m", 0x326D},
      {"z", 0x2C7A},
      {"Ctrl+a", 0x1E01},
      {"Ctrl+z", 0x2C1A},
      {"Ctrl+M", 0x320D},
      {"ctrl+m", 0x320D},
      {"Control+c", 0x2E03},
      {"Alt+x", 0x2D00},
      {"1", 0x0231},
      {"0", 0x0B30},
      {"exclam", 0x0221},
      {"!", 0x0221},
      {"Alt+1", 0x7800},
      {"Alt+0", 0x8100},
      {"Ctrl+2", 0x0300},
      {"Ctrl+6", 0x071E},
      {"minus", 0x0C2D},
      {"-", 0x0C2D},
      {"underscore", 0x0C5F},
      {"equal", 0x0D3D},
      {"plus", 0x0D2B},
      {"Alt+equal", 0x8300},
      {"bracketleft", 0x1A5B},
      {"Ctrl+bracketleft", 0x1A1B},
      {"braceright", 0x1B7D},
      {"semicolon", 0x273B},
      {":", 0x273A},
      {"apostrophe", 0x2827},
      {"quotedbl", 0x2822},
      {"grave", 0x2960},
      {"asciitilde", 0x297E},
      {"backslash", 0x2B5C},
      {"|", 0x2B7C},
      {"comma", 0x332C},
      {"<", 0x333C},
      {"period", 0x342E},
      {"slash", 0x352F},
      {"?", 0x353F},
      {"space", 0x3920},
      {"Enter", 0x1C0D},
      {"Return", 0x1C0D},
      {"enter", 0x1C0D},
      {"Ctrl+Enter", 0x1C0A},
      {"KP_Enter", 0xE00D},
      {"Escape", 0x011B},
      {"Esc", 0x011B},
      {"BackSpace", 0x0E08},
      {"Ctrl+BackSpace", 0x0E7F},
      {"Tab", 0x0F09},
      {"Shift+Tab", 0x0F00},
      {"F1", 0x3B00},
      {"Shift+F1", 0x5400},
      {"Ctrl+F1", 0x5E00},
      {"Alt+F1", 0x6800},
      {"F10", 0x4400},
      {"Shift+F10", 0x5D00},
      {"Ctrl+F10", 0x6700},
      {"Alt+F10", 0x7100},
      {"F11", 0x8500},
      {"F12", 0x8600},
      {"Shift+F11", 0x8700},
      {"Ctrl+F12", 0x8A00},
      {"Alt+F12", 0x8C00},
      {"Up", 0x48E0},
      {"Down", 0x50E0},
      {"Left", 0x4BE0},
      {"Right", 0x4DE0},
      {"Home", 0x47E0},
      {"End", 0x4FE0},
      {"Page_Up", 0x49E0},
      {"Prior", 0x49E0},
      {"Page_Down", 0x51E0},
      {"Next", 0x51E0},
      {"Insert", 0x52E0},
      {"Delete", 0x53E0},
      {"Ctrl+Left", 0x73E0},
      {"Alt+Up", 0x9800},
      {"KP_Up", 0x4800},
      {"KP_Home", 0x4700},
      {"KP_Page_Down", 0x5100},
      {"KP_Insert", 0x5200},
      {"KP_Delete", 0x5300},
      {"Shift+KP_Up", 0x4838},
      {"KP_7", 0x4737},
      {"KP_0", 0x5230},
      {"KP_Decimal", 0x532E},
      {"Ctrl+KP_Left", 0x7300},
      {"KP_Multiply", 0x372A},
      {"KP_Subtract", 0x4A2D},
      {"KP_Add", 0x4E2B},
      {"KP_Divide", 0xE02F},
      {"+", 0x0D2B},
      {"Shift++", 0x0D2B},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frontend::keystroke_for_name(c.name), c.word) << c.name;
  }
}

TEST(KeyNames, CombinationsWithoutAKeystrokeAndUnknownNames) {
  for (const char* name :
       {"Ctrl+1", "Ctrl+equal", "Alt+KP_7", "Ctrl+Alt+Delete", "Ctrl+Alt+KP_Delete", "Ctrl++",
        "Hyper+a", "Ctrl+", "", "ab", "F13", "KP_A", "Shift", "a+b"}) {
    EXPECT_EQ(frontend::keystroke_for_name(name), std::nullopt) << '"' << name << '"';
  }
}

TEST(KeyNames, EveryBaseNameTypesAKeystrokeAlone) {
  const auto names = frontend::key_names();
  EXPECT_GE(names.size(), 26u + 10u + 11u + 1u + 4u + 12u + 10u + 11u + 11u + 5u);
  for (const std::string_view name : names) {
    EXPECT_TRUE(frontend::keystroke(name, {}).has_value()) << name;
  }
}

// Any word in hex, "0x" and four digits, scan code first; nothing else like it is a name.
TEST(KeyNames, HexWords) {
  const struct {
    const char* name;
    std::optional<std::uint16_t> word;
  } cases[] = {
      {"0x1C0D", 0x1C0D},       {"0x1c0d", 0x1C0D},        {"0x0000", 0x0000},
      {"0xFFFF", 0xFFFF},       {"0xE00D", 0xE00D},        {"0X1C0D", std::nullopt},
      {"0x1C0", std::nullopt},  {"0x1C0D0", std::nullopt}, {"0x-1C0", std::nullopt},
      {"0x+1C0", std::nullopt}, {"0x1G0D", std::nullopt},  {"Shift+0x1C0D", std::nullopt},
      {"1C0D", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(frontend::keystroke_for_name(c.name), c.word) << c.name;
}

// The names the key log writes: a key alone where one gives the word, a shifted character by
// its X11 name, the hex form where no name stands for the word; and every word's name, whatever
// it is, gives the word back.
TEST(KeyNames, TheLogsNameOfEveryWord) {
  const struct {
    std::uint16_t word;
    const char* name;
  } cases[] = {
      {0x1E61, "a"},         {0x1E41, "A"},          {0x1E01, "Ctrl+a"}, {0x1E00, "Alt+a"},
      {0x0231, "1"},         {0x0221, "exclam"},     {0x0D2B, "plus"},   {0x3920, "space"},
      {0x1C0D, "Enter"},     {0xE00D, "KP_Enter"},   {0x320D, "Ctrl+m"}, {0x1C0A, "Ctrl+Enter"},
      {0x0F00, "Shift+Tab"}, {0x5400, "Shift+F1"},   {0x4737, "KP_7"},   {0x4800, "KP_Up"},
      {0x48E0, "Up"},        {0x8600, "F12"},        {0x0000, "0x0000"}, {0x1C00, "0x1C00"},
      {0xFFFF, "0xFFFF"},    {0x0C1F, "Ctrl+minus"}, {0x4C35, "KP_5"},   {0x4CF0, "KP_Begin"},
  };
  for (const auto& c : cases) EXPECT_EQ(frontend::key_name_of(c.word), c.name) << c.word;
  for (unsigned word = 0; word <= 0xFFFF; ++word) {
    const std::string name = frontend::key_name_of(static_cast<std::uint16_t>(word));
    ASSERT_EQ(frontend::keystroke_for_name(name), word) << name;
    ASSERT_EQ(name.find_first_of(" \t\n"), std::string::npos) << name;
  }
}

// Keys without points, as a list of input holds them.
std::vector<pc::Input> plain_keys(std::initializer_list<std::uint16_t> words) {
  std::vector<pc::Input> inputs;
  for (const std::uint16_t word : words) inputs.push_back({pc::Input::Kind::key, word, {}, 0});
  return inputs;
}

TEST(KeyNames, ParsesAKeyList) {
  EXPECT_EQ(frontend::parse_input_list("a Escape Ctrl+M KP_Enter Enter"),
            plain_keys({0x1E61, 0x011B, 0x320D, 0xE00D, 0x1C0D}));
  EXPECT_EQ(frontend::parse_input_list("  x\tF1  "), plain_keys({0x2D78, 0x3B00}));
  EXPECT_EQ(frontend::parse_input_list(""), std::vector<pc::Input>{});

  std::string bad;
  EXPECT_EQ(frontend::parse_input_list("a Bogus Enter", &bad), std::nullopt);
  EXPECT_EQ(bad, "Bogus");
}

// ---- Mouse words and points ---------------------------------------------------------------------

pc::Input key_at(std::uint16_t word, std::uint64_t point) {
  return {pc::Input::Kind::key, word, {}, point};
}
pc::Input pointer_at(std::int32_t x, std::int32_t y, std::uint8_t buttons, std::uint64_t point) {
  return {pc::Input::Kind::pointer, 0, {x, y, buttons}, point};
}

TEST(InputWords, KeysWithPointsMouseStatesAndClicks) {
  constexpr std::uint8_t L = pc::BUTTON_LEFT;
  constexpr std::uint8_t R = pc::BUTTON_RIGHT;
  constexpr std::uint8_t M = pc::BUTTON_MIDDLE;
  struct Case {
    const char* word;
    std::vector<pc::Input> inputs;
  };
  const Case cases[] = {
      {"a@123", {key_at(0x1E61, 123)}},
      {"Ctrl+M@1", {key_at(0x320D, 1)}},
      {"0x1C0D@99", {key_at(0x1C0D, 99)}},
      {"@", {key_at(0x0340, 0)}},    // '@' is Shift+2
      {"@@7", {key_at(0x0340, 7)}},  // '@' at 7
      {"at@18446744073", {key_at(0x0340, 18446744073)}},
      {"mouse:0,0", {pointer_at(0, 0, 0, 0)}},
      {"mouse:639,479", {pointer_at(639, 479, 0, 0)}},
      {"mouse:12,34+left", {pointer_at(12, 34, L, 0)}},
      {"mouse:12,34+right+left@5", {pointer_at(12, 34, L | R, 5)}},
      {"mouse:1,2+middle+left+right@40000", {pointer_at(1, 2, L | R | M, 40000)}},
      {"Mouse:3,4+LEFT", {pointer_at(3, 4, L, 0)}},
      {"mouse:32767,32767", {pointer_at(32767, 32767, 0, 0)}},
      {"click:100,50", {pointer_at(100, 50, L, 0), pointer_at(100, 50, 0, 0)}},
      {"click:7,8+right", {pointer_at(7, 8, R, 0), pointer_at(7, 8, 0, 0)}},
      {"click:7,8+middle", {pointer_at(7, 8, M, 0), pointer_at(7, 8, 0, 0)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frontend::parse_input_list(c.word), c.inputs) << c.word;
  }
}

TEST(InputWords, RefusesMalformedOnes) {
  for (const char* word : {"a@",
                           "a@0",
                           "a@x",
                           "a@-1",
                           "a@+5",
                           "a@99999999999999999999",
                           "Bogus@5",
                           "mouse:",
                           "mouse:1",
                           "mouse:1,",
                           "mouse:,1",
                           "mouse:-1,0",
                           "mouse:1,2,3",
                           "mouse:32768,0",
                           "mouse:1,2+",
                           "mouse:1,2+thumb",
                           "mouse:1,2left",
                           "mouse:1,2@0",
                           "mouse:a,b",
                           "click:1,2@5",
                           "click:1,2+left+right",
                           "click:",
                           "click:1",
                           "clack:1,2"}) {
    std::string bad;
    EXPECT_EQ(frontend::parse_input_list(std::string("a ") + word + " b", &bad), std::nullopt)
        << word;
    EXPECT_EQ(bad, word);
  }
}

// The words the key log writes for pointer states read back as those states.
TEST(InputWords, MouseWordsReadBack) {
  for (const pc::Pointer& pointer :
       {pc::Pointer{0, 0, 0}, pc::Pointer{639, 479, 1}, pc::Pointer{5, 6, 2}, pc::Pointer{5, 6, 4},
        pc::Pointer{719, 399, 7}}) {
    const std::string word = frontend::mouse_word(pointer);
    EXPECT_EQ(frontend::parse_input_list(word + "@3"),
              (std::vector<pc::Input>{pointer_at(pointer.x, pointer.y, pointer.buttons, 3)}))
        << word;
  }
  EXPECT_EQ(frontend::mouse_word({100, 50, 3}), "mouse:100,50+left+right");
}

}  // namespace
