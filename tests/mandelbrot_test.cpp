// The viewer's renderer: escape counts, the box, the coordinates reached by repeated additions,
// the picture DRAW_MANDELBROT leaves on the modelled PC, and WAIT_FOR_ENTER's prompt and keys.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "mandelbrot/mandelbrot.hpp"
#include "pc/pc.hpp"
#include "run/keys.hpp"
#include "support/float_bits.hpp"
#include "support/machine_fixture.hpp"
#include "support/mandelbrot_reference.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace {

using mandelbrot::Complex;
using mandelbrot::Portable;
using test::from_bits;
using test::to_bits;
using VGA_GRAPHICS::COLOR;

// The program's window.
constexpr float RE_MIN = -2.2f, RE_MAX = 1.2f, IM_MIN = -1.6f, IM_MAX = 1.6f;

// The points of a window, pixel by pixel, in the order they are visited: row by row from the top,
// each row from the left.
template <class Arithmetic = mandelbrot::Exact>
std::vector<Complex> points_of(float re_min, float re_max, float im_min, float im_max) {
  std::vector<Complex> points;
  points.reserve(640 * 480);
  bool in_order = true;
  mandelbrot::for_each_point<Arithmetic>(
      re_min, re_max, im_min, im_max, [&](int x, int y, Complex c) {
        in_order = in_order && x >= 0 && x < 640 && static_cast<int>(points.size()) == y * 640 + x;
        points.push_back(c);
      });
  EXPECT_TRUE(in_order);
  EXPECT_EQ(640u * 480u, points.size());
  return points;
}

Complex point_of(int x, int y) {
  static const std::vector<Complex> points = points_of(RE_MIN, RE_MAX, IM_MIN, IM_MAX);
  return points[static_cast<std::size_t>(y * 640 + x)];
}

struct CheckPixel {
  int x, y;
  int count;
  COLOR colour;
};

constexpr CheckPixel CHECK_PIXELS[] = {
    {0, 0, 1, COLOR::BLUE},
    {200, 100, 2, COLOR::GREEN},
    {450, 150, 13, COLOR::LIGHT_MAGENTA},
    {100, 240, 28, COLOR::LIGHT_RED},
    {320, 240, 128, COLOR::BLACK},
    {414, 240, 128, COLOR::BLACK},
};

// ---- Counts and coordinates ---------------------------------------------------------------------

TEST(EscapeCount, CheckPixelsOfTheProgramsWindow) {
  for (const CheckPixel& p : CHECK_PIXELS) {
    SCOPED_TRACE(testing::Message() << "pixel (" << p.x << ", " << p.y << ")");
    EXPECT_EQ(p.count, mandelbrot::escape_count<Portable>(point_of(p.x, p.y)));
#if MANDELBROT_HAVE_X87
    EXPECT_EQ(p.count, mandelbrot::escape_count<mandelbrot::X87>(point_of(p.x, p.y)));
#endif
  }
}

TEST(EscapeCount, TheBoxIncludesItsBoundsAndIsNoCircle) {
  const float LIMIT = from_bits(0x400D70A4);  // 2.21
  const float JUST_OUT = std::nextafter(LIMIT, 3.0f);
  const float QUIET_NAN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    Complex c;
    int count;
  } const cases[] = {
      // 2.21^2 + 2.21 = 7.09: the first iterate is out.
      {"c on the right bound is inside", {LIMIT, 0}, 1},
      {"c on the left bound is inside", {-LIMIT, 0}, 1},
      {"c on the lower bound is inside", {0, -LIMIT}, 1},
      {"c just beyond the bound is out at once", {JUST_OUT, 0}, 0},
      {"c just below the lower bound is out at once", {0, -JUST_OUT}, 0},
      // |2 + 2i| = 2.83 > 2, but both components lie in the box; z_1 = 2 + 10i is out.
      {"a corner of the box beyond the circle of radius 2", {2, 2}, 1},
      // z stays at 2 for ever: -2 -> 2 -> 2 ...
      {"-2 stays inside", {-2, 0}, 128},
      {"0 stays inside", {0, 0}, 128},
      {"a NaN compares false and stays inside", {QUIET_NAN, 0}, 128},
      {"infinity is out at once", {std::numeric_limits<float>::infinity(), 0}, 0},
      // i, -1 + i, -i, -1 + i, ...
      {"i cycles inside", {0, 1}, 128},
      // 1: 1, 2, 5 (out): z_2 = 5.
      {"1 leaves at the second iterate", {1, 0}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.count, mandelbrot::escape_count<Portable>(c.c));
  }
}

TEST(Coordinates, RepeatedAdditionsNotProducts) {
  const mandelbrot::Steps steps = mandelbrot::window_steps(RE_MIN, RE_MAX, IM_MIN, IM_MAX);
  EXPECT_EQ(0x3BAE147Bu, to_bits(steps.column));
  EXPECT_EQ(0x3BDA740Eu, to_bits(steps.row));

  EXPECT_EQ(0xC00CCCCDu, to_bits(point_of(0, 0).re));
  EXPECT_EQ(0xBFCCCCCDu, to_bits(point_of(0, 0).im));
  // 639 and 479 single-precision additions, not -2.2 + 639 * step = 1.1946875 and
  // -1.6 + 479 * step = 1.5933333.
  EXPECT_EQ(0x3F98EB0Eu, to_bits(point_of(639, 0).re));
  EXPECT_EQ(0x3FCBF242u, to_bits(point_of(0, 479).im));
  // The middle row and column lie just off 0.
  EXPECT_NEAR(-1.41e-6, point_of(0, 240).im, 0.005e-6);
  EXPECT_NEAR(-0.0006375, point_of(414, 0).re, 0.0000005);
  // Every pixel of a column shares the real part, of a row the imaginary part.
  for (const auto& [x, y] : {std::pair{639, 479}, std::pair{414, 240}, std::pair{0, 479}}) {
    EXPECT_EQ(to_bits(point_of(x, 0).re), to_bits(point_of(x, y).re));
    EXPECT_EQ(to_bits(point_of(0, y).im), to_bits(point_of(x, y).im));
  }
}

#if MANDELBROT_HAVE_X87
// Whole pictures through the x87 and through doubles only: the same count at every pixel.
TEST(EscapeCount, PortableAndX87PicturesAgree) {
  struct Window {
    float re_min, re_max, im_min, im_max;
  } const windows[] = {
      {RE_MIN, RE_MAX, IM_MIN, IM_MAX},
      {-0.7436f, -0.7426f, 0.1313f, 0.1323f},   // seahorse valley, on the border
      {-1.7690f, -1.7680f, -0.0005f, 0.0005f},  // the real axis near the tip
      {0.2500f, 0.2510f, 0.0000f, 0.0008f},     // the cusp, a window that ends at 0
      {0.3000f, 0.4500f, 0.3000f, 0.6500f},     // right of 0 on both axes
      {-1e-20f, 1e-20f, -1e-20f, 1e-20f},       // tiny numbers, near the subnormals
  };
  for (const Window& w : windows) {
    SCOPED_TRACE(testing::Message()
                 << w.re_min << " " << w.re_max << " " << w.im_min << " " << w.im_max);
    const auto portable = points_of<Portable>(w.re_min, w.re_max, w.im_min, w.im_max);
    const auto x87 = points_of<mandelbrot::X87>(w.re_min, w.re_max, w.im_min, w.im_max);
    int differences = 0;
    for (std::size_t i = 0; i < portable.size() && differences < 10; ++i) {
      ASSERT_EQ(portable[i], x87[i]);
      const int a = mandelbrot::escape_count<Portable>(portable[i]);
      const int b = mandelbrot::escape_count<mandelbrot::X87>(x87[i]);
      if (a != b) {
        ++differences;
        ADD_FAILURE() << "pixel (" << i % 640 << ", " << i / 640 << "): " << a << " vs " << b;
      }
    }
  }
}
#endif

// ---- On the modelled PC -------------------------------------------------------------------------

class MandelbrotTest : public test::MachineTest {
 protected:
  // Types `names` into the keyboard buffer, the first at once, the rest as the buffer has room.
  void script(std::initializer_list<std::string_view> names) {
    std::vector<std::uint16_t> words;
    for (const std::string_view name : names) {
      const auto word = frontend::keystroke_for_name(name);
      ASSERT_TRUE(word) << name;
      words.push_back(*word);
    }
    machine().script_keys(words);
  }
  std::size_t keys_left() { return machine().scripted_input_left() + machine().keys_buffered(); }
};

TEST_F(MandelbrotTest, DrawsTheCheckPixelsInTheirColours) {
  VGA_GRAPHICS::INIT_VGA();
  mandelbrot::DRAW_MANDELBROT(RE_MIN, RE_MAX, IM_MIN, IM_MAX);
  for (const CheckPixel& p : CHECK_PIXELS) {
    EXPECT_EQ(static_cast<int>(p.colour), pixel(p.x, p.y))
        << "pixel (" << p.x << ", " << p.y << ")";
  }
}

TEST_F(MandelbrotTest, DrawsEveryPixelOfAnyWindow) {
  struct Window {
    float re_min, re_max, im_min, im_max;
  } const windows[] = {
      {RE_MIN, RE_MAX, IM_MIN, IM_MAX},
      // Right of 0 and above 0: the steps are (0.3 + 0.45) / 640 and (0.3 + 0.65) / 480, so the
      // picture reaches 1.05 and 1.25.
      {0.30f, 0.45f, 0.30f, 0.65f},
      {-0.7436f, -0.7426f, 0.1313f, 0.1323f},
  };
  VGA_GRAPHICS::INIT_VGA();
  for (const Window& w : windows) {
    SCOPED_TRACE(testing::Message()
                 << w.re_min << " " << w.re_max << " " << w.im_min << " " << w.im_max);
    // Start from a patterned screen, so that a pixel left out shows.
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) set_pixel(x, y, (x + y) % 16);
    }
    mandelbrot::DRAW_MANDELBROT(w.re_min, w.re_max, w.im_min, w.im_max);
    const std::vector<int> expected =
        test::mandelbrot_colours(w.re_min, w.re_max, w.im_min, w.im_max);
    int differences = 0;
    for (int y = 0; y < 480 && differences < 10; ++y) {
      for (int x = 0; x < 640 && differences < 10; ++x) {
        if (pixel(x, y) != expected[static_cast<std::size_t>(y * 640 + x)]) {
          ++differences;
          ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << pixel(x, y) << ", expected "
                        << expected[static_cast<std::size_t>(y * 640 + x)];
        }
      }
    }
  }
}

TEST_F(MandelbrotTest, PromptIsDrawnOverThePictureInWhite) {
  VGA_GRAPHICS::INIT_VGA();
  for (int y = 450; y < 480; ++y) {
    for (int x = 180; x < 460; ++x) set_pixel(x, y, (x / 3 + y) % 15);  // never WHITE
  }
  script({"Enter"});
  mandelbrot::WAIT_FOR_ENTER();
  constexpr std::string_view PROMPT = "Press <Enter> to return to DOS";
  for (int y = 450; y < 480; ++y) {
    for (int x = 180; x < 460; ++x) {
      bool glyph = false;
      const int k = (x - 200) / 8, r = y - 464;
      if (x >= 200 && k < static_cast<int>(PROMPT.size()) && r >= 0 && r < 14) {
        const auto code = static_cast<unsigned char>(PROMPT[static_cast<std::size_t>(k)]);
        glyph = (pc::FONT_8X14[code * 14u + static_cast<unsigned>(r)] >> (7 - (x - 200) % 8)) & 1;
      }
      ASSERT_EQ(glyph ? 15 : (x / 3 + y) % 15, pixel(x, y)) << "pixel (" << x << ", " << y << ")";
    }
  }
}

TEST_F(MandelbrotTest, WaitsForACharacterCode0Dh) {
  struct Case {
    std::initializer_list<std::string_view> keys;
    std::size_t left;  // keystrokes still queued after the wait
  } const cases[] = {
      {{"Enter"}, 0},
      {{"a", "Escape", "space", "Enter", "b"}, 1},
      {{"KP_Enter", "Enter"}, 1},
      {{"Ctrl+M", "x", "y"}, 2},
      {{"Ctrl+J", "Ctrl+Enter", "Alt+Enter", "Enter"}, 0},
  };
  VGA_GRAPHICS::INIT_VGA();
  for (const Case& c : cases) {
    std::string names;
    for (const std::string_view name : c.keys) names += std::string(name) + " ";
    SCOPED_TRACE(names);
    script(c.keys);
    mandelbrot::WAIT_FOR_ENTER();
    EXPECT_EQ(c.left, keys_left());
    while (keys_left() > 0) VGA_GRAPHICS::GET_KEY();
  }
}

TEST_F(MandelbrotTest, KeysWithoutEnterAreAllReadAndTheWaitGoesOn) {
  VGA_GRAPHICS::INIT_VGA();
  script({"a", "Escape", "Ctrl+J"});
  // With nothing left to read the machine halts the run instead of waiting for ever.
  EXPECT_THROW(mandelbrot::WAIT_FOR_ENTER(), pc::Stop);
  EXPECT_EQ(0u, keys_left());
}

}  // namespace
