// The video BIOS's parameter tables. Modes implemented:
//   03h  80 x 25 text: on the VGA in 9 x 16 character cells, 720 x 400 (400 lines, the 8 x 16
//        set, the ninth dot of C0h-DFh repeating the eighth); on the EGA in 8 x 14 cells,
//        640 x 350
//   12h  640 x 480 graphics, 16 colours, four planes (not on an EGA adapter); the BIOS's
//        character height stays 14 there, the set the graphics library asks for and uses

#include "bios/video_modes.hpp"

namespace pc::bios {

const VideoMode MODE_03_VGA = {
    .number = 0x03,
    .graphics_mode = false,
    .columns = 80,
    .rows = 25,
    .character_height = FONT_8X16_HEIGHT,
    .page_size = 0x1000,
    .cursor_type = 0x0D0E,
    // 28.322 MHz dot clock, 400 lines (positive vertical sync), colour I/O at 3Dxh, RAM on,
    // odd/even page high.
    .misc_output = 0x67,
    // 9-dot characters; planes 0 and 1; character map 0; odd/even addressing.
    .sequencer = {0x00, 0x03, 0x00, 0x02},
    // 80 characters, 400 of 449 lines, 16 scan lines per row, cursor lines 13-14, word mode.
    .crtc = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
             0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    // The 16 text colours; mode control: blink, line graphics (the ninth dot of C0h-DFh);
    // overscan black; pel panning 8, which is none for 9-dot characters.
    .attribute = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
                  0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00},
    // Odd/even, memory at B8000h-BFFFFh in text mode.
    .graphics = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
};

const VideoMode MODE_03_EGA = {
    .number = 0x03,
    .graphics_mode = false,
    .columns = 80,
    .rows = 25,
    .character_height = FONT_8X14_HEIGHT,
    .page_size = 0x1000,
    .cursor_type = 0x0B0C,
    // 25.175 MHz dot clock, 350 lines (negative vertical sync), colour I/O at 3Dxh, RAM on,
    // odd/even page high.
    .misc_output = 0xA3,
    // 8-dot characters; planes 0 and 1; character map 0; odd/even addressing.
    .sequencer = {0x01, 0x03, 0x00, 0x02},
    // 80 characters, 350 of 449 lines, 14 scan lines per row, cursor lines 11-12, word mode.
    .crtc = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4D, 0x0B, 0x0C, 0x00,
             0x00, 0x00, 0x00, 0x83, 0x85, 0x5D, 0x28, 0x1F, 0x63, 0xBA, 0xA3, 0xFF},
    // The 16 text colours; mode control: blink, 8-dot characters; overscan black.
    .attribute = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
                  0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x08, 0x00, 0x0F, 0x00, 0x00},
    // Odd/even, memory at B8000h-BFFFFh in text mode.
    .graphics = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
};

const VideoMode MODE_12 = {
    .number = 0x12,
    .graphics_mode = true,
    .columns = 80,
    .rows = 480 / FONT_8X14_HEIGHT,
    .character_height = FONT_8X14_HEIGHT,
    .page_size = 0xA000,
    .cursor_type = 0x0000,
    // 25.175 MHz dot clock, 480 lines, colour I/O, RAM on, page high.
    .misc_output = 0xE3,
    // 8-dot characters; all four planes; sequential (planar) addressing.
    .sequencer = {0x01, 0x0F, 0x00, 0x06},
    // 640 pixels (80 bytes), 480 of 525 lines, one scan line per row, byte mode.
    .crtc = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00,
             0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF},
    // The 16 colours; mode control: graphics; overscan black; all planes enabled.
    .attribute = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
                  0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x01, 0x00, 0x0F, 0x00, 0x00},
    // Write mode 0, read mode 0, no set/reset, no rotate; graphics at A0000h-AFFFFh; colour
    // don't care all planes; bit mask FFh.
    .graphics = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
};

const VideoMode* find_mode(std::uint8_t number, Adapter adapter) {
  if (number == 0x03) return adapter == Adapter::vga ? &MODE_03_VGA : &MODE_03_EGA;
  if (number == 0x12 && adapter == Adapter::vga) return &MODE_12;
  return nullptr;
}

}  // namespace pc::bios
