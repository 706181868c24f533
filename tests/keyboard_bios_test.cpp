// The modelled keyboard BIOS (INT 16h) with its keystroke buffer in the BIOS data area, scripted
// keys and the wait for a keystroke.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/pc.hpp"
#include "support/machine_fixture.hpp"

namespace {

using VGA_GRAPHICS::platform::REGISTER_SET;
using VGA_GRAPHICS::platform::ZERO_FLAG;

constexpr std::uint16_t KEY_A = 0x1E61;
constexpr std::uint16_t KEY_Z = 0x2C7A;
constexpr std::uint16_t F11 = 0x8500;

// A front end that delivers `key` on its `deliver_on`-th wait.
class TypingHost : public pc::Host {
 public:
  TypingHost(std::uint16_t key, int deliver_on) : key_(key), deliver_on_(deliver_on) {}
  bool wait_for_keystroke(pc::Pc& machine) override {
    if (++waits_ == deliver_on_) machine.type_key(key_);
    return true;
  }
  int waits() const { return waits_; }

 private:
  std::uint16_t key_;
  int deliver_on_;
  int waits_ = 0;
};

class KeyboardBios : public test::MachineTest {
 protected:
  REGISTER_SET int16(std::uint16_t ax, std::uint16_t cx = 0, std::uint16_t flags = 0x0202) {
    REGISTER_SET registers;
    registers.AX = ax;
    registers.CX = cx;
    registers.FLAGS = flags;
    machine().real_mode_interrupt(0x16, registers);
    return registers;
  }
  std::uint16_t read_key() { return int16(0x0000).AX; }
  std::uint16_t read_enhanced_key() { return int16(0x1000).AX; }
  // AX when a keystroke is waiting (zero flag clear), nullopt otherwise.
  std::optional<std::uint16_t> status(std::uint16_t function) {
    const REGISTER_SET out = int16(function);
    if (out.FLAGS & ZERO_FLAG) return std::nullopt;
    return out.AX;
  }
  std::uint16_t bda_word(std::uint16_t offset) {
    return static_cast<std::uint16_t>(machine().ram()[0x400 + offset] |
                                      machine().ram()[0x401 + offset] << 8);
  }
};

// ---- The buffer ---------------------------------------------------------------------------------

TEST_F(KeyboardBios, BufferStartsEmptyInTheBiosDataArea) {
  EXPECT_EQ(bda_word(0x80), 0x001E) << "buffer start";
  EXPECT_EQ(bda_word(0x82), 0x003E) << "buffer end";
  EXPECT_EQ(bda_word(0x1A), 0x001E) << "head";
  EXPECT_EQ(bda_word(0x1C), 0x001E) << "tail";
  EXPECT_EQ(machine().keys_buffered(), 0u);
  EXPECT_EQ(status(0x0100), std::nullopt);
  EXPECT_EQ(status(0x1100), std::nullopt);
}

TEST_F(KeyboardBios, BufferHolds15KeystrokesAndDropsFurtherOnes) {
  // Several rounds, so that head and tail wrap around the 16 words.
  for (std::uint16_t round = 0; round < 3; ++round) {
    for (std::uint16_t i = 0; i < 16; ++i) {
      const auto key = static_cast<std::uint16_t>(0x0200 * round + 0x1000 + i);
      EXPECT_EQ(machine().type_key(key), i < 15) << "round " << round << " key " << i;
    }
    EXPECT_EQ(machine().keys_buffered(), 15u);
    const std::uint16_t tail = bda_word(0x1C);
    EXPECT_TRUE(tail >= 0x1E && tail < 0x3E && tail % 2 == 0) << std::hex << tail;
    EXPECT_NE(bda_word(tail), 0x0200 * round + 0x1000 + 15) << "the sixteenth was not stored";
    for (std::uint16_t i = 0; i < 15; ++i) {
      EXPECT_EQ(read_enhanced_key(), 0x0200 * round + 0x1000 + i) << "round " << round;
    }
    EXPECT_EQ(status(0x1100), std::nullopt);
  }
}

TEST_F(KeyboardBios, StoreKeystrokeReportsAFullBuffer) {
  for (std::uint16_t i = 0; i < 16; ++i) {
    const REGISTER_SET out = int16(0x0500, static_cast<std::uint16_t>(0x3000 + i));
    EXPECT_EQ(out.AX, i < 15 ? 0x0500 : 0x0501) << "keystroke " << i;
  }
  for (std::uint16_t i = 0; i < 15; ++i) EXPECT_EQ(read_key(), 0x3000 + i);
}

TEST_F(KeyboardBios, StatusLeavesTheKeystrokeQueued) {
  const REGISTER_SET empty = int16(0x0100, 0, 0x0202);
  EXPECT_EQ(empty.FLAGS, 0x0202 | ZERO_FLAG);
  EXPECT_EQ(empty.AX, 0x0100);

  machine().type_key(KEY_A);
  for (const std::uint16_t function : {std::uint16_t{0x0100}, std::uint16_t{0x1100}}) {
    const REGISTER_SET waiting = int16(function, 0, 0x0202 | ZERO_FLAG);
    EXPECT_EQ(waiting.FLAGS, 0x0202) << "only the zero flag changes";
    EXPECT_EQ(waiting.AX, KEY_A);
  }
  EXPECT_EQ(machine().keys_buffered(), 1u);
  EXPECT_EQ(read_key(), KEY_A);
  EXPECT_EQ(status(0x0100), std::nullopt);
}

// ---- Standard and enhanced reads ----------------------------------------------------------------

TEST_F(KeyboardBios, StandardReadsTranslateOrSkipEnhancedKeystrokes) {
  struct Case {
    const char* key;
    std::uint16_t stored;
    std::optional<std::uint16_t> standard;  // nullopt: skipped by AH=00h and AH=01h
    std::uint16_t enhanced;
  };
  const Case cases[] = {
      {"a", 0x1E61, 0x1E61, 0x1E61},
      {"KP_Enter", 0xE00D, 0x1C0D, 0xE00D},
      {"Ctrl+KP_Enter", 0xE00A, 0x1C0A, 0xE00A},
      {"KP_Divide", 0xE02F, 0x352F, 0xE02F},
      {"Up", 0x48E0, 0x4800, 0x48E0},
      {"Delete", 0x53E0, 0x5300, 0x53E0},
      {"Ctrl+Home", 0x77E0, 0x7700, 0x77E0},
      {"Ctrl+Page_Up", 0x84E0, 0x8400, 0x84E0},
      {"F11", 0x8500, std::nullopt, 0x8500},
      {"Shift+F12", 0x8800, std::nullopt, 0x8800},
      {"Ctrl+Up", 0x8DE0, std::nullopt, 0x8DE0},
      {"Alt+Escape", 0x01F0, std::nullopt, 0x0100},
      {"Alt+bracketleft", 0x1AF0, std::nullopt, 0x1A00},
      {"character F0h typed with Alt+240", 0x00F0, 0x00F0, 0x00F0},
      {"character E0h typed with Alt+224", 0x00E0, 0x00E0, 0x00E0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    machine().type_key(c.stored);
    machine().type_key(KEY_Z);
    EXPECT_EQ(status(0x0100), c.standard.value_or(KEY_Z));
    EXPECT_EQ(read_key(), c.standard.value_or(KEY_Z));
    if (c.standard) {
      EXPECT_EQ(read_key(), KEY_Z);
    }
    EXPECT_EQ(machine().keys_buffered(), 0u);

    machine().type_key(c.stored);
    EXPECT_EQ(status(0x1100), c.enhanced);
    EXPECT_EQ(read_enhanced_key(), c.enhanced);
    EXPECT_EQ(machine().keys_buffered(), 0u);
  }
}

TEST_F(KeyboardBios, ShiftFlags) {
  machine().set_shift_flags(0x0D);  // Ctrl, Alt, right Shift
  EXPECT_EQ(int16(0x0200).AX, 0x020D);
  EXPECT_EQ(int16(0x1200).AX, 0x030D) << "left Ctrl and left Alt held";
  machine().set_shift_flags(0x02);
  EXPECT_EQ(int16(0x1200).AX, 0x0002);
}

TEST_F(KeyboardBios, UnknownFunctionsLeaveTheRegisters) {
  machine().type_key(KEY_A);
  for (const std::uint16_t function : {std::uint16_t{0x0300}, std::uint16_t{0x0A00},
                                       std::uint16_t{0x2000}, std::uint16_t{0xFF00}}) {
    const REGISTER_SET out = int16(function, 0x1234, 0x0246);
    EXPECT_EQ(out.AX, function);
    EXPECT_EQ(out.CX, 0x1234);
    EXPECT_EQ(out.FLAGS, 0x0246);
  }
  EXPECT_EQ(machine().keys_buffered(), 1u);
}

// ---- Scripted keys and waiting ------------------------------------------------------------------

TEST_F(KeyboardBios, ScriptedKeysEnterTheBufferAsItHasRoom) {
  std::vector<std::uint16_t> script;
  for (std::uint16_t i = 0; i < 20; ++i) script.push_back(static_cast<std::uint16_t>(0x1000 + i));
  machine().script_keys(script);
  EXPECT_EQ(machine().keys_buffered(), 15u);
  EXPECT_EQ(machine().scripted_input_left(), 5u);

  EXPECT_EQ(read_key(), 0x1000);
  EXPECT_EQ(machine().keys_buffered(), 15u) << "the removal made room for the next";
  EXPECT_EQ(machine().scripted_input_left(), 4u);
  for (std::uint16_t i = 1; i < 20; ++i) EXPECT_EQ(read_key(), 0x1000 + i);
  EXPECT_EQ(machine().scripted_input_left(), 0u);
  EXPECT_EQ(status(0x1100), std::nullopt);
}

TEST_F(KeyboardBios, ScriptedKeysWaitBehindTypedOnes) {
  for (std::uint16_t i = 0; i < 15; ++i) machine().type_key(static_cast<std::uint16_t>(0x2000 + i));
  machine().script_keys({KEY_A});
  EXPECT_EQ(machine().scripted_input_left(), 1u);
  for (std::uint16_t i = 0; i < 15; ++i) EXPECT_EQ(read_key(), 0x2000 + i);
  EXPECT_EQ(read_key(), KEY_A);
}

TEST_F(KeyboardBios, WaitingWithNothingLeftStops) {
  for (const std::uint16_t function : {std::uint16_t{0x0000}, std::uint16_t{0x1000}}) {
    try {
      int16(function);
      ADD_FAILURE() << "no Stop for AH=" << (function >> 8);
    } catch (const pc::Stop& stop) {
      EXPECT_EQ(stop.reason, pc::StopReason::no_keystroke_left);
    }
  }
  // An enhanced-only keystroke does not end the wait of a standard read.
  machine().type_key(F11);
  EXPECT_THROW(read_key(), pc::Stop);
  EXPECT_EQ(machine().keys_buffered(), 0u);
}

TEST_F(KeyboardBios, WaitAsksTheHostUntilAKeystrokeArrives) {
  TypingHost host(KEY_A, 3);
  machine().set_host(&host);
  EXPECT_EQ(read_key(), KEY_A);
  EXPECT_EQ(host.waits(), 3);
  machine().set_host(nullptr);
}

TEST_F(KeyboardBios, FirstKeyReadActionRunsOnceBeforeTheKeystrokeIsReturned) {
  std::vector<std::size_t> buffered_at_action;
  machine().on_first_key_read(
      [&buffered_at_action](pc::Pc& pc) { buffered_at_action.push_back(pc.keys_buffered()); });
  machine().type_key(KEY_A);
  machine().type_key(KEY_Z);

  EXPECT_EQ(status(0x0100), KEY_A);
  EXPECT_EQ(read_enhanced_key(), KEY_A);
  EXPECT_TRUE(buffered_at_action.empty()) << "only AH=00h counts";
  EXPECT_EQ(read_key(), KEY_Z);
  EXPECT_EQ(buffered_at_action, std::vector<std::size_t>{1}) << "ran while Z was still queued";
  machine().type_key(KEY_A);
  EXPECT_EQ(read_key(), KEY_A);
  EXPECT_EQ(buffered_at_action.size(), 1u);
}

TEST_F(KeyboardBios, FirstKeyReadActionRunsBeforeWaiting) {
  int runs = 0;
  TypingHost host(KEY_A, 1);
  machine().on_first_key_read([&runs, &host](pc::Pc&) {
    EXPECT_EQ(host.waits(), 0);
    ++runs;
  });
  machine().set_host(&host);
  EXPECT_EQ(read_key(), KEY_A);
  EXPECT_EQ(runs, 1);
  machine().set_host(nullptr);
}

}  // namespace
