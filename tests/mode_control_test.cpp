// Entering and leaving VGA mode on the modelled PC: the BIOS calls and port writes in order, the
// library state they leave, and every error with the state it leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_state.hpp"
#include "support/machine_fixture.hpp"
#include "support/traffic.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace {

using namespace VGA_GRAPHICS;
namespace state = VGA_GRAPHICS::detail;

// The part of an "int" trace line before " -> ": the vector and the registers at the call.
std::string call_of(const std::string& line) { return line.substr(0, line.find(" -> ")); }

std::vector<std::string> calls_in(const std::vector<std::string>& lines) {
  std::vector<std::string> calls;
  for (const auto& line : lines) {
    if (line.rfind("int ", 0) == 0) calls.push_back(call_of(line));
  }
  return calls;
}

std::string int10(const char* ax, const char* bx = "0000", const char* dx = "0000",
                  const char* es = "0000") {
  return std::string("int 10 AX=") + ax + " BX=" + bx + " CX=0000 DX=" + dx + " BP=0000 ES=" + es;
}

// The transfer buffer of the modelled PC lies at 8A2C5h: ES = 8A2Ch, DX = 0005h.
const std::string GET_PALETTE_CALL = int10("1009", "0000", "0005", "8A2C");
const std::string SET_PALETTE_CALL = int10("1002", "0000", "0005", "8A2C");

// GC 0 (Set/Reset), GC 8 (Bit Mask), GC 1 (Enable Set/Reset), GC 4 (Read Map Select), then
// Sequencer 2 (Map Mask).
const std::vector<std::string> RESET_REGISTERS_WRITES =
    test::Traffic{}.gc(0, 0x0F).gc(8, 0xFF).gc(1, 0x00).gc(4, 0xFF).seq(2, 0x0F).lines;

// The IBM BIOS's attribute registers for mode 12h, overscan last.
constexpr PALETTE BIOS_MODE_12H_PALETTE{{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39,
                                         0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00}};

PALETTE attribute_registers(pc::Pc& machine) {
  PALETTE palette;
  for (std::uint8_t i = 0; i < 16; ++i) palette.values[i] = machine.vga().attribute(i);
  palette.values[16] = machine.vga().attribute(0x11);
  return palette;
}

std::uint8_t bios_mode(pc::Pc& machine) { return machine.ram()[0x449]; }

class ModeControl : public test::MachineTest {};

TEST_F(ModeControl, InitVgaCallsTheBiosInOrderAndCopiesTheFont) {
  start_trace();
  INIT_VGA();
  const auto& lines = traced();

  ASSERT_EQ(lines.size(), 8u + 3584u);
  EXPECT_EQ(call_of(lines[0]), int10("0F00"));
  EXPECT_EQ(call_of(lines[1]), int10("0012"));
  EXPECT_EQ(call_of(lines[2]), int10("0F00"));
  EXPECT_EQ(call_of(lines[3]), GET_PALETTE_CALL);
  EXPECT_EQ(lines[4], "copyin 8A2C5 11");
  EXPECT_EQ(lines[5], "copyout 8A2C5 11");
  EXPECT_EQ(call_of(lines[6]), SET_PALETTE_CALL);
  EXPECT_EQ(call_of(lines[7]), int10("1130", "0200"));
  // ES:BP of the font call is C000:1000, and the 3584 bytes are read one by one, ascending.
  EXPECT_NE(lines[7].find("-> AX=1130"), std::string::npos) << lines[7];
  EXPECT_NE(lines[7].find("BP=1000 ES=C000"), std::string::npos) << lines[7];
  for (std::uint32_t i = 0; i < 3584; ++i) {
    ASSERT_EQ(lines[8 + i], test::format("cread %05X %02X", 0xC1000 + i, pc::FONT_8X14[i]));
  }

  EXPECT_TRUE(state::VGA_ACTIVE);
  EXPECT_EQ(state::SAVED_MODE, 0x03);
  EXPECT_EQ(state::SAVED_PALETTE, BIOS_MODE_12H_PALETTE);
  EXPECT_EQ(bios_mode(machine()), 0x12);
  EXPECT_EQ(attribute_registers(machine()), DEFAULT_PALETTE);
  for (int r = 0; r < 14; ++r) {
    EXPECT_EQ(state::FONT_TABLE[14 * 65 + r], pc::FONT_8X14[14 * 65 + r]) << "row " << r;
  }
}

TEST_F(ModeControl, InitVgaLeavesTheScreenClearAndTheRegistersAsDrawingExpects) {
  set_pixel(5, 5, 9);
  INIT_VGA();
  EXPECT_EQ(pixel(5, 5), 0);
  const auto& vga = machine().vga();
  EXPECT_EQ(vga.graphics(1), 0x00);         // Enable Set/Reset
  EXPECT_EQ(vga.graphics(3), 0x00);         // replace, rotate 0
  EXPECT_EQ(vga.graphics(5) & 0x0B, 0x00);  // write mode 0, read mode 0
  EXPECT_EQ(vga.graphics(8), 0xFF);         // Bit Mask
  EXPECT_EQ(vga.sequencer(2) & 0x0F, 0x0F);
}

TEST_F(ModeControl, SecondInitVgaDoesNothing) {
  INIT_VGA();
  state::SAVED_MODE = 0x55;  // a second recording would overwrite it with 12h
  start_trace();
  INIT_VGA();
  EXPECT_TRUE(traced().empty());
  EXPECT_EQ(state::SAVED_MODE, 0x55);
}

TEST_F(ModeControl, CloseVgaRestoresPaletteRegistersAndMode) {
  INIT_VGA();
  start_trace();
  CLOSE_VGA();
  const auto& lines = traced();

  std::vector<std::string> expected = {"copyout 8A2C5 11", SET_PALETTE_CALL};
  expected.insert(expected.end(), RESET_REGISTERS_WRITES.begin(), RESET_REGISTERS_WRITES.end());
  expected.push_back(int10("0003"));
  expected.push_back(int10("0F00"));
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind("int ", 0) == 0 ? call_of(lines[i]) : lines[i], expected[i])
        << "line " << i;
  }
  EXPECT_FALSE(state::VGA_ACTIVE);
  EXPECT_EQ(bios_mode(machine()), 0x03);
}

TEST_F(ModeControl, VgaModeCanBeEnteredAgainAfterLeavingIt) {
  INIT_VGA();
  CLOSE_VGA();
  state::SAVED_MODE = 0x55;
  state::FONT_TABLE.fill(0);
  start_trace();
  INIT_VGA();
  const auto calls = calls_in(traced());
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0], int10("0F00"));
  EXPECT_EQ(calls[5], int10("1130", "0200"));
  EXPECT_EQ(state::SAVED_MODE, 0x03);
  EXPECT_EQ(state::FONT_TABLE[14 * 65 + 5], pc::FONT_8X14[14 * 65 + 5]);
}

TEST_F(ModeControl, ErrorNamesAreTheFullNames) {
  EXPECT_STREQ(NO_VGA_ERROR{}.what(), "VGA_GRAPHICS.NO_VGA_ERROR");
  EXPECT_STREQ(NOT_IN_VGA_ERROR{}.what(), "VGA_GRAPHICS.NOT_IN_VGA_ERROR");
  EXPECT_STREQ(NO_TXT_MODE_ERROR{}.what(), "VGA_GRAPHICS.NO_TXT_MODE_ERROR");
  EXPECT_STREQ(SCREEN_BUFFER_ERROR{}.what(), "VGA_GRAPHICS.SCREEN_BUFFER_ERROR");
  EXPECT_STREQ(OUTSIDE_SCREEN_ERROR{}.what(), "VGA_GRAPHICS.OUTSIDE_SCREEN_ERROR");
  EXPECT_STREQ(STORAGE_ERROR{}.what(), "STORAGE_ERROR");
}

TEST_F(ModeControl, VideoModeCallsPassTheModeUnchanged) {
  start_trace();
  SET_VIDEO_MODE(0x92);  // mode 12h, keeping video memory
  EXPECT_EQ(GET_VIDEO_MODE() & 0x7F, 0x12);
  ASSERT_EQ(traced().size(), 2u);
  EXPECT_EQ(call_of(traced()[0]), int10("0092"));
  EXPECT_FALSE(state::VGA_ACTIVE);
}

TEST_F(ModeControl, ResetRegistersWritesTheFiveRegistersInOrder) {
  start_trace();
  RESET_REGISTERS();
  EXPECT_EQ(traced(), RESET_REGISTERS_WRITES);
  EXPECT_EQ(machine().vga().graphics(0) & 0x0F, 0x0F);
  EXPECT_EQ(machine().vga().graphics(1) & 0x0F, 0x00);
  EXPECT_EQ(machine().vga().graphics(4) & 0x03, 0x03);  // plane 3
  EXPECT_EQ(machine().vga().graphics(8), 0xFF);
}

class ModeControlOnEga : public test::MachineTest {
 protected:
  ModeControlOnEga() : MachineTest(pc::MachineConfig{.adapter = pc::Adapter::ega}) {}
};

TEST_F(ModeControlOnEga, InitVgaRaisesNoVgaErrorAndStaysOutOfVgaMode) {
  start_trace();
  EXPECT_THROW(INIT_VGA(), NO_VGA_ERROR);
  EXPECT_EQ(calls_in(traced()),
            (std::vector<std::string>{int10("0F00"), int10("0012"), int10("0F00")}));
  EXPECT_EQ(traced().size(), 3u);
  EXPECT_FALSE(state::VGA_ACTIVE);
  EXPECT_EQ(state::SAVED_MODE, 0x03);
  EXPECT_EQ(bios_mode(machine()), 0x03);

  start_trace();
  EXPECT_THROW(CLOSE_VGA(), NOT_IN_VGA_ERROR);
  EXPECT_THROW(GET_PALETTE(), NOT_IN_VGA_ERROR);
  EXPECT_THROW(SET_PALETTE(DEFAULT_PALETTE), NOT_IN_VGA_ERROR);
  EXPECT_TRUE(traced().empty());
}

class ModeControlWithUnsettableStartMode : public test::MachineTest {
 protected:
  // Mode 07h (monochrome text) is reported at start but the model cannot set it again.
  ModeControlWithUnsettableStartMode() : MachineTest(pc::MachineConfig{.start_mode = 0x07}) {}
};

TEST_F(ModeControlWithUnsettableStartMode, CloseVgaRaisesNoTxtModeErrorAndStaysInVgaMode) {
  INIT_VGA();
  EXPECT_EQ(state::SAVED_MODE, 0x07);
  // A saved palette unlike DEFAULT_PALETTE, so that the one written back shows which it was.
  constexpr PALETTE SAVED{{0x3F, 0x3E, 0x3D, 0x3C, 0x3B, 0x3A, 0x39, 0x38, 0x07, 0x06, 0x05, 0x04,
                           0x03, 0x02, 0x01, 0x00, 0x15}};
  state::SAVED_PALETTE = SAVED;

  for (int attempt = 0; attempt < 2; ++attempt) {
    start_trace();
    EXPECT_THROW(CLOSE_VGA(), NO_TXT_MODE_ERROR);
    EXPECT_TRUE(state::VGA_ACTIVE);
    // The saved palette was written back, the registers reset and the saved mode requested.
    EXPECT_EQ(calls_in(traced()),
              (std::vector<std::string>{SET_PALETTE_CALL, int10("0007"), int10("0F00")}));
    EXPECT_EQ(traced().size(), 1u + 1u + RESET_REGISTERS_WRITES.size() + 2u);
  }
  // The mode was not changed, so the attribute registers still hold the palette written back.
  EXPECT_EQ(attribute_registers(machine()), SAVED);
  EXPECT_EQ(GET_PALETTE(), SAVED);  // still in VGA mode: accepted
}

struct TransferBufferCase {
  std::uint32_t size;
  bool enough;
};

void PrintTo(const TransferBufferCase& c, std::ostream* out) {
  *out << "a transfer buffer of " << c.size << " bytes" << (c.enough ? "" : ", too small");
}

class ModeControlTransferBuffer : public test::MachineTest,
                                  public ::testing::WithParamInterface<TransferBufferCase> {
 protected:
  ModeControlTransferBuffer()
      : MachineTest(pc::MachineConfig{.transfer_buffer_size = GetParam().size}) {}
};

TEST_P(ModeControlTransferBuffer, InitVgaNeedsSeventeenBytes) {
  start_trace();
  if (GetParam().enough) {
    INIT_VGA();
    EXPECT_EQ(attribute_registers(machine()), DEFAULT_PALETTE);
    return;
  }
  EXPECT_THROW(INIT_VGA(), STORAGE_ERROR);
  // Raised before any copy or palette call: in VGA mode, mode 12h, no palette, no font.
  EXPECT_EQ(traced().size(), 3u);
  EXPECT_TRUE(state::VGA_ACTIVE);
  EXPECT_EQ(bios_mode(machine()), 0x12);
  EXPECT_EQ(state::FONT_TABLE[14 * 65 + 5], 0);
  EXPECT_THROW(CLOSE_VGA(), STORAGE_ERROR);
  EXPECT_TRUE(state::VGA_ACTIVE);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ModeControlTransferBuffer,
                         ::testing::Values(TransferBufferCase{0, false},
                                           TransferBufferCase{16, false},
                                           TransferBufferCase{17, true},
                                           TransferBufferCase{65536, true}));

}  // namespace
