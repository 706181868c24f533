// The keyboard operations on the modelled PC: the INT 16h calls they make, the keystroke words
// they return, and that they work in and out of VGA mode without touching the adapter.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "library_state.hpp"
#include "pc/pc.hpp"
#include "run/keys.hpp"
#include "support/machine_fixture.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace {

using namespace VGA_GRAPHICS;
namespace state = VGA_GRAPHICS::detail;

// An INT 16h call as the trace shows it, up to the returned registers.
std::string int16_call(const char* ax) {
  return std::string("int 16 AX=") + ax + " BX=0000 CX=0000 DX=0000 BP=0000 ES=0000 -> ";
}
const std::string STATUS_CALL = int16_call("1100");  // enhanced keystroke status
const std::string READ_CALL = int16_call("0000");    // read keystroke

bool starts_with(const std::string& line, const std::string& prefix) {
  return line.rfind(prefix, 0) == 0;
}

class KeyboardTest : public test::MachineTest {};

TEST_F(KeyboardTest, KeyPressedTellsWithoutTakingTheKeystroke) {
  start_trace();
  EXPECT_FALSE(KEY_PRESSED());
  ASSERT_EQ(traced().size(), 1u);
  EXPECT_TRUE(starts_with(traced()[0], STATUS_CALL)) << traced()[0];

  ASSERT_TRUE(machine().type_key(0x1E61));  // 'a'
  EXPECT_TRUE(KEY_PRESSED());
  EXPECT_TRUE(KEY_PRESSED());
  EXPECT_EQ(machine().keys_buffered(), 1u);
  EXPECT_EQ(GET_KEY(), 0x1E61u);
  EXPECT_FALSE(KEY_PRESSED());
}

TEST_F(KeyboardTest, ReadsReturnTheKeystrokeWordsInOrder) {
  // Scan code in bits 8-15, character in bits 0-7, bits 16-31 zero even when bit 15 is set.
  const std::uint16_t words[] = {
      0x1C0D,  // Enter
      0x011B,  // Escape
      0x3B00,  // F1: no character
      0x8400,  // Ctrl+Page Up: the highest scan code of the standard read
      0x2C7A,  // 'z'
      0x0231,  // '1'
  };
  for (const std::uint16_t word : words) ASSERT_TRUE(machine().type_key(word));

  start_trace();
  for (std::size_t i = 0; i < std::size(words); ++i) {
    const std::uint32_t key = i % 2 == 0 ? GET_KEY_CODE() : GET_KEY();
    EXPECT_EQ(key, std::uint32_t{words[i]}) << "keystroke " << i;
  }
  ASSERT_EQ(traced().size(), std::size(words));
  for (std::size_t i = 0; i < std::size(words); ++i) {
    char returned[16];
    std::snprintf(returned, sizeof returned, "AX=%04X", words[i]);
    EXPECT_TRUE(starts_with(traced()[i], READ_CALL + returned)) << traced()[i];
  }
  EXPECT_EQ(machine().keys_buffered(), 0u);
}

TEST_F(KeyboardTest, EnterKeyReadsAsCharacter0Dh) {
  const auto enter = frontend::keystroke_for_name("Enter");
  ASSERT_TRUE(enter.has_value());
  ASSERT_TRUE(machine().type_key(*enter));
  EXPECT_EQ(GET_KEY() & 0xFF, 0x0Du);
}

TEST_F(KeyboardTest, WorksInAndOutOfVgaModeWithoutTouchingTheAdapter) {
  struct Stage {
    const char* name;
    std::function<void()> enter;
  };
  const Stage stages[] = {
      {"before INIT_VGA", [] {}},
      {"in VGA mode", [] { INIT_VGA(); }},
      {"after CLOSE_VGA", [] { CLOSE_VGA(); }},
  };
  for (const Stage& stage : stages) {
    SCOPED_TRACE(stage.name);
    stage.enter();
    const bool active = state::VGA_ACTIVE;
    ASSERT_TRUE(machine().type_key(0x1F73));  // 's'
    ASSERT_TRUE(machine().type_key(0x1474));  // 't'
    start_trace();
    EXPECT_TRUE(KEY_PRESSED());
    EXPECT_EQ(GET_KEY_CODE(), 0x1F73u);
    EXPECT_EQ(GET_KEY(), 0x1474u);
    EXPECT_FALSE(KEY_PRESSED());
    ASSERT_EQ(traced().size(), 4u);
    EXPECT_TRUE(starts_with(traced()[0], STATUS_CALL));
    EXPECT_TRUE(starts_with(traced()[1], READ_CALL));
    EXPECT_TRUE(starts_with(traced()[2], READ_CALL));
    EXPECT_TRUE(starts_with(traced()[3], STATUS_CALL));
    EXPECT_EQ(state::VGA_ACTIVE, active);
    stop_trace();
  }
}

}  // namespace
