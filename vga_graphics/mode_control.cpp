// VGA mode control: entering and leaving mode 12h, the video BIOS mode calls, the ROM font and the
// register reset.
#include "library_state.hpp"
#include "registers.hpp"
#include "vga_graphics/platform.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace VGA_GRAPHICS {

namespace detail {
bool VGA_ACTIVE = false;
std::uint8_t SAVED_MODE = 0;
bool set_reset_left_on = false;
PALETTE SAVED_PALETTE{};
std::array<std::uint8_t, GLYPH_COUNT * GLYPH_HEIGHT> FONT_TABLE{};
}  // namespace detail

using namespace detail;

namespace {
constexpr std::uint8_t VIDEO_BIOS = 0x10;
constexpr std::uint8_t MODE_640X480X16 = 0x12;
}  // namespace

void detail::raise_not_in_vga() { throw NOT_IN_VGA_ERROR{}; }
void detail::raise_outside_screen() { throw OUTSIDE_SCREEN_ERROR{}; }

void CHECK_VGA() { check_vga(); }

std::uint8_t GET_VIDEO_MODE() {
  platform::REGISTER_SET registers;
  registers.AX = 0x0F00;
  platform::REAL_MODE_INTERRUPT(VIDEO_BIOS, registers);
  return static_cast<std::uint8_t>(registers.AX & 0xFF);
}

void SET_VIDEO_MODE(std::uint8_t mode) {
  platform::REGISTER_SET registers;
  registers.AX = mode;  // AH = 00h, AL = the mode, bit 7 included
  platform::REAL_MODE_INTERRUPT(VIDEO_BIOS, registers);
}

void LOAD_FONT() {
  platform::REGISTER_SET registers;
  registers.AX = 0x1130;
  registers.BX = 0x0200;  // BH = 2: the ROM 8 x 14 character set
  platform::REAL_MODE_INTERRUPT(VIDEO_BIOS, registers);
  const std::uint32_t source = std::uint32_t{registers.ES} * 16 + registers.BP;
  for (std::uint32_t i = 0; i < FONT_TABLE.size(); ++i) {
    FONT_TABLE[i] = platform::CONVENTIONAL_READ(source + i);
  }
}

void RESET_REGISTERS() {
  const Ordinary<platform::Machine> door{platform::attached()};
  SET_GC_REGISTER(door, GC_SET_RESET, 0x0F);
  SET_BIT_MASK(door, 0xFF);
  SET_ENABLE_SET_RESET(door, 0x00);
  SET_READ_MAP(door, 0xFF);  // the adapter uses bits 0-1: plane 3
  SET_MAP_MASK(door, 0x0F);
}

void INIT_VGA() {
  if (VGA_ACTIVE) return;
  SAVED_MODE = GET_VIDEO_MODE();
  SET_VIDEO_MODE(MODE_640X480X16);
  if (GET_VIDEO_MODE() != MODE_640X480X16) throw NO_VGA_ERROR{};
  VGA_ACTIVE = true;  // before the palette calls, which require VGA mode
  SAVED_PALETTE = GET_PALETTE();
  SET_PALETTE(DEFAULT_PALETTE);
  LOAD_FONT();
}

void CLOSE_VGA() {
  CHECK_VGA();
  SET_PALETTE(SAVED_PALETTE);
  RESET_REGISTERS();
  SET_VIDEO_MODE(SAVED_MODE);
  if (GET_VIDEO_MODE() != SAVED_MODE) throw NO_TXT_MODE_ERROR{};
  VGA_ACTIVE = false;
}

}  // namespace VGA_GRAPHICS
