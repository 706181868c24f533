// vga_demo: a tour of the library in four screens, each left with a key (Escape ends the tour):
//   1. lines in every direction, filled boxes, circles and text in several colours;
//   2. the 16 colours as bars, then SET_PALETTE with colours 1-15 in reverse order;
//   3. colour cycling: the DAC registers behind colours 1-15 rotated through the DAC ports, one
//      step per BIOS timer tick (0040:006Ch), twice round, which leaves them as they were;
//   4. a sprite saved with GET_SCREEN and moved by the arrow keys over a picture with PUT_SCREEN
//      in XOR mode: drawing it twice at one place restores the picture.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>

#include "common/colour_cycle.hpp"
#include "common/keys.hpp"
#include "common/vga_mode.hpp"
#include "demo/demo.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace {

using VGA_GRAPHICS::COLOR;

using namespace examples;  // the keys and the colour cycle

constexpr int PROMPT_Y = 464;

COLOR colour(int code) { return static_cast<COLOR>(code); }

// Replaces text row y (14 pixels high, the whole width) with `text` in `c`.
void line_of_text(std::int32_t y, COLOR c, const char* text) {
  VGA_GRAPHICS::FILL_BOX(0, y, 639, y + 13, COLOR::BLACK);
  VGA_GRAPHICS::PUT_TEXT(8, y, c, text);
}

// Shows `prompt` at the bottom and waits for a key; false when it is Escape.
bool next_screen(const char* prompt) {
  line_of_text(PROMPT_Y, COLOR::WHITE, prompt);
  return character_of(VGA_GRAPHICS::GET_KEY()) != ESCAPE;
}

// ---- 1. Lines, boxes, circles, text ----------------------------------------------------------

void draw_tour() {
  VGA_GRAPHICS::CLEAR_SCREEN(COLOR::BLACK);
  VGA_GRAPHICS::PUT_TEXT(8, 4, COLOR::WHITE, "VGA_GRAPHICS: lines, boxes, circles and text");

  // A frame of straight lines around a star of 32 lines, one every 11.25 degrees.
  VGA_GRAPHICS::DRAW_HORIZONTAL_LINE(10, 230, 30, COLOR::LIGHT_GRAY);
  VGA_GRAPHICS::DRAW_HORIZONTAL_LINE(10, 230, 250, COLOR::LIGHT_GRAY);
  VGA_GRAPHICS::DRAW_VERTICAL_LINE(10, 30, 250, COLOR::LIGHT_GRAY);
  VGA_GRAPHICS::DRAW_VERTICAL_LINE(230, 30, 250, COLOR::LIGHT_GRAY);
  for (int k = 0; k < 32; ++k) {
    const double angle = k * std::numbers::pi / 16;
    const auto dx = static_cast<std::int32_t>(std::lround(100 * std::cos(angle)));
    const auto dy = static_cast<std::int32_t>(std::lround(100 * std::sin(angle)));
    VGA_GRAPHICS::DRAW_LINE(120, 140, 120 + dx, 140 + dy, colour(1 + k % 15));
  }

  // Eight filled boxes, two rows of four.
  for (int k = 0; k < 8; ++k) {
    const std::int32_t x = 250 + (k % 4) * 40, y = 40 + (k / 4) * 110;
    VGA_GRAPHICS::FILL_BOX(x, y, x + 31, y + 99, colour(k + 1));
  }

  // Concentric circles.
  for (int k = 1; k <= 10; ++k) VGA_GRAPHICS::DRAW_CIRCLE(520, 140, 10 * k, colour(6 + k % 10));

  // Text in several colours.
  static constexpr std::array<COLOR, 8> TEXT_COLOURS = {
      COLOR::LIGHT_RED,  COLOR::YELLOW,        COLOR::LIGHT_GREEN, COLOR::LIGHT_CYAN,
      COLOR::LIGHT_BLUE, COLOR::LIGHT_MAGENTA, COLOR::BROWN,       COLOR::WHITE};
  for (std::size_t k = 0; k < TEXT_COLOURS.size(); ++k) {
    char text[64];
    std::snprintf(text, sizeof text, "PUT_TEXT in the ROM 8 x 14 font, colour %d",
                  static_cast<int>(TEXT_COLOURS[k]));
    VGA_GRAPHICS::PUT_TEXT(16, 280 + 20 * static_cast<std::int32_t>(k), TEXT_COLOURS[k], text);
  }
}

// ---- 2. The palette ---------------------------------------------------------------------------

void draw_bars(const char* title) {
  VGA_GRAPHICS::CLEAR_SCREEN(COLOR::BLACK);
  VGA_GRAPHICS::PUT_TEXT(8, 4, COLOR::WHITE, title);
  for (int c = 0; c < 16; ++c) {
    VGA_GRAPHICS::FILL_BOX(40 * c, 40, 40 * c + 39, 399, colour(c));
    char label[4];
    std::snprintf(label, sizeof label, "%d", c);
    VGA_GRAPHICS::PUT_TEXT(40 * c + 12, 410, COLOR::WHITE, label);
  }
  VGA_GRAPHICS::DRAW_HORIZONTAL_LINE(0, 639, 400, COLOR::DARK_GRAY);
}

// Colours 1-15 in reverse order; black stays black.
VGA_GRAPHICS::PALETTE reversed_palette() {
  VGA_GRAPHICS::PALETTE palette = VGA_GRAPHICS::DEFAULT_PALETTE;
  for (int c = 1; c < 16; ++c) {
    VGA_GRAPHICS::SET_PALETTE_ENTRY(palette, colour(c),
                                    VGA_GRAPHICS::DEFAULT_PALETTE[colour(16 - c)]);
  }
  return palette;
}

// ---- 3. Colour cycling through the DAC ports --------------------------------------------------

// Rotates the colours of codes 1-15 by one place per tick, CYCLE_ROUNDS times round; the last
// step puts every DAC register back as it was. On a machine whose clock stands still the first
// wait ends after its bounded reads and the rest of the steps follow without waiting.
void cycle_colours() {
  constexpr int CYCLE_ROUNDS = 2;
  ColourCycle cycle;
  bool clock_runs = true;
  for (int step = 1; step <= ColourCycle::COLOURS * CYCLE_ROUNDS; ++step) {
    if (clock_runs) clock_runs = wait_for_tick();
    cycle.step();
  }
}

// ---- 4. The sprite ----------------------------------------------------------------------------

constexpr std::int32_t SPRITE_SIZE = 32;
constexpr std::int32_t SPRITE_STEP = 16;

// A face in the top left corner of a black screen, saved into `sprite`.
void make_sprite(VGA_GRAPHICS::SCREEN_BUFFER& sprite) {
  VGA_GRAPHICS::CLEAR_SCREEN(COLOR::BLACK);
  VGA_GRAPHICS::DRAW_CIRCLE(15, 15, 14, COLOR::YELLOW);
  VGA_GRAPHICS::FILL_BOX(9, 9, 12, 12, COLOR::LIGHT_CYAN);
  VGA_GRAPHICS::FILL_BOX(19, 9, 22, 12, COLOR::LIGHT_CYAN);
  VGA_GRAPHICS::DRAW_HORIZONTAL_LINE(10, 21, 21, COLOR::LIGHT_RED);
  VGA_GRAPHICS::GET_SCREEN(sprite, 0, 0);
}

// The picture the sprite moves over: a chequerboard with a circle and a diagonal.
void draw_backdrop() {
  VGA_GRAPHICS::CLEAR_SCREEN(COLOR::BLACK);
  for (std::int32_t row = 0; row < 7; ++row) {
    for (std::int32_t column = 0; column < 10; ++column) {
      const COLOR c = (row + column) % 2 ? COLOR::BLUE : COLOR::GREEN;
      VGA_GRAPHICS::FILL_BOX(64 * column, 64 * row, 64 * column + 63, 64 * row + 63, c);
    }
  }
  VGA_GRAPHICS::DRAW_CIRCLE(320, 224, 150, COLOR::WHITE);
  VGA_GRAPHICS::DRAW_LINE(0, 447, 639, 0, COLOR::LIGHT_MAGENTA);
}

void move_sprite() {
  VGA_GRAPHICS::SCREEN_BUFFER sprite(SPRITE_SIZE, SPRITE_SIZE);
  make_sprite(sprite);
  draw_backdrop();
  line_of_text(PROMPT_Y, COLOR::WHITE,
               "Arrow keys move the sprite (PUT_SCREEN in XOR mode); Escape ends");
  constexpr std::int32_t MAX_X = 639 - SPRITE_SIZE, MAX_Y = 447 - SPRITE_SIZE;
  std::int32_t x = 304, y = 208;
  VGA_GRAPHICS::PUT_SCREEN(sprite, x, y, VGA_GRAPHICS::PUT_MODE::PUT_XOR);
  for (;;) {
    const std::uint32_t key = VGA_GRAPHICS::GET_KEY();
    if (character_of(key) == ESCAPE) return;
    std::int32_t to_x = x, to_y = y;
    switch (scan_of(key)) {
      case SCAN_LEFT:
        to_x = x - SPRITE_STEP;
        break;
      case SCAN_RIGHT:
        to_x = x + SPRITE_STEP;
        break;
      case SCAN_UP:
        to_y = y - SPRITE_STEP;
        break;
      case SCAN_DOWN:
        to_y = y + SPRITE_STEP;
        break;
      default:
        continue;
    }
    if (to_x < 0 || to_x > MAX_X || to_y < 0 || to_y > MAX_Y) continue;
    VGA_GRAPHICS::PUT_SCREEN(sprite, x, y, VGA_GRAPHICS::PUT_MODE::PUT_XOR);  // takes it away
    x = to_x;
    y = to_y;
    VGA_GRAPHICS::PUT_SCREEN(sprite, x, y, VGA_GRAPHICS::PUT_MODE::PUT_XOR);
  }
}

void tour() {
  draw_tour();
  if (!next_screen("Press a key for the palette; Escape ends")) return;

  draw_bars("The 16 colours");
  if (!next_screen("Press a key: SET_PALETTE reverses colours 1 to 15")) return;
  VGA_GRAPHICS::SET_PALETTE(reversed_palette());
  line_of_text(4, COLOR::WHITE, "SET_PALETTE: colours 1 to 15 in reverse order");
  if (!next_screen("Press a key: colour cycling through the DAC")) return;

  VGA_GRAPHICS::SET_PALETTE(VGA_GRAPHICS::DEFAULT_PALETTE);
  line_of_text(4, COLOR::WHITE, "Colour cycling: DAC ports 3C8h and 3C9h, one step a timer tick");
  cycle_colours();
  if (!next_screen("Press a key for the sprite; Escape ends")) return;

  move_sprite();
}

}  // namespace

void demo::VGA_DEMO() { examples::in_vga_mode(tour); }
