// Screen buffers on the modelled PC: saving rectangles, putting them back anywhere under each
// mode, the register and memory traffic in order, the screen limits and the errors.
//
// Expected screens come from a plain model of the four planes kept in the test: a saved byte is
// read off each plane's bit stream, and a put rectangle is combined pixel by pixel with what was
// on the screen. The bytes of the 12 x 2 rectangle saved at (5, 10) are worked out by hand from
// the bits of its planes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/machine_fixture.hpp"
#include "support/screen.hpp"
#include "support/traffic.hpp"
#include "vga_build/sanitizers.hpp"
#include "vga_graphics/vga_graphics.hpp"

#ifdef VGA_ADDRESS_SANITIZER
// Let an allocation that cannot succeed come back empty instead of ending the test run, so that
// the STORAGE_ERROR path can be tested in sanitizer builds as well.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

using namespace VGA_GRAPHICS;

using test::addresses;
using test::format;
using test::gc_writes;
using test::MAX_INT32;
using test::MIN_INT32;
using test::same_lines_at;
using test::same_screen;
using test::Screen;
using test::Traffic;

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;

constexpr std::array<PUT_MODE, 4> ALL_MODES = {PUT_MODE::PUT_FORCE, PUT_MODE::PUT_AND,
                                               PUT_MODE::PUT_OR, PUT_MODE::PUT_XOR};

// Bit `index` of a plane read as one bit stream, bit 7 of the byte at A0000h first.
unsigned bit(const Screen& screen, int plane, std::uint32_t index) {
  return (unsigned{screen.at(plane, index / 8)} >> (7u - index % 8u)) & 1u;
}

// The colours of a width x height rectangle, row by row.
std::vector<int> rectangle(const Screen& screen, int x, int y, int width, int height) {
  std::vector<int> colours;
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) colours.push_back(screen.pixel(x + i, y + j));
  }
  return colours;
}

// The bytes a buffer holds after saving the rectangle at (x, y): plane 3 first, rows top to
// bottom, n bytes a row, each the eight bits of the plane's bit stream from column x + 8k on.
std::vector<std::uint8_t> saved_bytes(const Screen& screen, int x, int y, int width, int height) {
  const int n = (width + 7) / 8;
  std::vector<std::uint8_t> bytes;
  for (int plane = 3; plane >= 0; --plane) {
    for (int j = 0; j < height; ++j) {
      for (int k = 0; k < n; ++k) {
        unsigned byte = 0;
        for (int b = 0; b < 8; ++b) {
          const auto index = static_cast<std::uint32_t>((y + j) * WIDTH + x + 8 * k + b);
          byte |= bit(screen, plane, index) << (7 - b);
        }
        bytes.push_back(static_cast<std::uint8_t>(byte));
      }
    }
  }
  return bytes;
}

int combine(PUT_MODE mode, int screen, int source) {
  switch (mode) {
    case PUT_MODE::PUT_FORCE:
      return source;
    case PUT_MODE::PUT_AND:
      return screen & source;
    case PUT_MODE::PUT_OR:
      return screen | source;
    case PUT_MODE::PUT_XOR:
      return screen ^ source;
  }
  return -1;
}

// The screen after drawing `source` (width x height colours) at (x, y) with `mode`.
Screen put_model(Screen screen, const std::vector<int>& source, int x, int y, int width, int height,
                 PUT_MODE mode) {
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      const auto at = static_cast<std::size_t>(j * width + i);
      screen.paint(x + i, y + j, combine(mode, screen.pixel(x + i, y + j), source[at]));
    }
  }
  return screen;
}

std::uint8_t right_mask(int x) { return static_cast<std::uint8_t>(0xFF00u >> (1 + x % 8)); }

class ScreenBuffers : public test::MachineTest {
 protected:
  // Fills the screen with a pattern that differs in every plane and returns it.
  Screen random_screen(std::uint32_t seed) {
    scramble(seed);
    return screen();
  }
};

// ---- Creation, release and moving -------------------------------------------------------------

static_assert(!std::is_copy_constructible_v<SCREEN_BUFFER>);
static_assert(!std::is_copy_assignable_v<SCREEN_BUFFER>);
static_assert(!std::is_move_assignable_v<SCREEN_BUFFER>);
static_assert(std::is_nothrow_move_constructible_v<SCREEN_BUFFER>);

TEST_F(ScreenBuffers, CreationGivesZeroedStorageOfFourPlanesOfRoundedUpRows) {
  struct Case {
    std::int32_t width, height;
    std::size_t bytes;
  };
  const Case cases[] = {
      {1, 1, 4},
      {12, 2, 16},
      {8, 3, 12},
      {9, 1, 8},
      {7, 5, 20},
      {639, 479, 80 * 4 * 479},
      {640, 480, 80 * 4 * 480},
  };
  start_trace();  // out of VGA mode: creating and releasing buffers touches nothing
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const SCREEN_BUFFER buffer(c.width, c.height);
    EXPECT_EQ(buffer.width(), c.width);
    EXPECT_EQ(buffer.height(), c.height);
    ASSERT_EQ(buffer.bytes().size(), c.bytes);
    EXPECT_EQ(std::count(buffer.bytes().begin(), buffer.bytes().end(), 0),
              static_cast<std::ptrdiff_t>(c.bytes));
  }
  EXPECT_TRUE(traced().empty());
}

TEST_F(ScreenBuffers, CreationRefusesEmptyAndNegativeSizes) {
  const std::pair<std::int32_t, std::int32_t> sizes[] = {
      {0, 1}, {1, 0}, {0, 0}, {-1, 1}, {1, -1}, {-8, -8}, {MIN_INT32, 5}, {5, MIN_INT32},
  };
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    try {
      SCREEN_BUFFER buffer(width, height);
      ADD_FAILURE() << "created";
    } catch (const SCREEN_BUFFER_ERROR& error) {
      EXPECT_STREQ(error.what(), "VGA_GRAPHICS.SCREEN_BUFFER_ERROR");
    }
  }
}

TEST_F(ScreenBuffers, StorageThatCannotBeObtainedRaisesStorageError) {
  // 2^28 bytes a row and plane, four planes, 2^31 - 1 rows: about 2^61 bytes.
  try {
    SCREEN_BUFFER buffer(MAX_INT32, MAX_INT32);
    ADD_FAILURE() << "created";
  } catch (const STORAGE_ERROR& error) {
    EXPECT_STREQ(error.what(), "STORAGE_ERROR");
  }
  EXPECT_THROW(SCREEN_BUFFER(MAX_INT32, 1 << 24), std::bad_alloc);
  // Nothing was left in a bad state: an ordinary buffer still comes out zeroed.
  const SCREEN_BUFFER buffer(16, 16);
  EXPECT_EQ(std::count(buffer.bytes().begin(), buffer.bytes().end(), 0), 128);
}

TEST_F(ScreenBuffers, MovingHandsTheStorageOverAndLeavesTheSourceEmpty) {
  INIT_VGA();
  const Screen original = random_screen(7);
  SCREEN_BUFFER source(12, 2);
  GET_SCREEN(source, 5, 10);
  const std::vector<std::uint8_t> saved(source.bytes().begin(), source.bytes().end());
  const std::uint8_t* storage = source.bytes().data();

  std::vector<SCREEN_BUFFER> kept;
  kept.push_back(std::move(source));
  EXPECT_EQ(kept[0].width(), 12);
  EXPECT_EQ(kept[0].height(), 2);
  EXPECT_EQ(kept[0].bytes().data(), storage);
  EXPECT_EQ(std::vector<std::uint8_t>(kept[0].bytes().begin(), kept[0].bytes().end()), saved);

  EXPECT_EQ(source.width(), 0);  // NOLINT(bugprone-use-after-move): the empty state is the point
  EXPECT_EQ(source.height(), 0);
  EXPECT_TRUE(source.bytes().empty());
  start_trace();
  EXPECT_THROW(GET_SCREEN(source, 5, 10), SCREEN_BUFFER_ERROR);
  EXPECT_THROW(PUT_SCREEN(source, 5, 10, PUT_MODE::PUT_FORCE), SCREEN_BUFFER_ERROR);
  EXPECT_TRUE(traced().empty());

  // The moved buffer draws what was saved.
  PUT_SCREEN(kept[0], 300, 300, PUT_MODE::PUT_FORCE);
  EXPECT_EQ(rectangle(screen(), 300, 300, 12, 2), rectangle(original, 5, 10, 12, 2));
}

// ---- One rectangle, byte by byte --------------------------------------------------------------

TEST_F(ScreenBuffers, TwelveByTwoSavedAtFiveTenAndPutAtThreeAndSixByteByByte) {
  INIT_VGA();
  random_screen(1);
  // Plane 3 at rows 10 and 11 from column 0: 1Fh A5h C3h and 0Fh 0Fh 0Fh.
  const std::uint8_t row10[] = {0x1F, 0xA5, 0xC3};
  const std::uint8_t row11[] = {0x0F, 0x0F, 0x0F};
  for (std::uint32_t m = 0; m < 3; ++m) {
    machine().vga().set_plane_byte(3, 800 + m, row10[m]);
    machine().vga().set_plane_byte(3, 880 + m, row11[m]);
  }
  const Screen before = screen();

  SCREEN_BUFFER buffer(12, 2);
  start_trace();
  GET_SCREEN(buffer, 5, 10);

  Traffic expected;
  expected.gc(8, 0xFF);
  for (int plane = 3; plane >= 0; --plane) {
    expected.gc(4, static_cast<unsigned>(plane));
    for (const std::uint32_t row : {800u, 880u}) {
      for (std::uint32_t m = 0; m < 3; ++m) {
        expected.read(0xA0000 + row + m, before.at(plane, row + m));
      }
    }
  }
  EXPECT_EQ(traced(), expected.lines);

  const std::vector<std::uint8_t> stored(buffer.bytes().begin(), buffer.bytes().end());
  ASSERT_EQ(stored.size(), 16u);
  EXPECT_EQ(std::vector<std::uint8_t>(stored.begin(), stored.begin() + 4),
            (std::vector<std::uint8_t>{0xF4, 0xB8, 0xE1, 0xE1}));
  EXPECT_EQ(stored, saved_bytes(before, 5, 10, 12, 2));
  EXPECT_EQ(machine().vga().graphics(8), 0xFF);
  EXPECT_EQ(machine().vga().graphics(4), 0x00);

  struct Put {
    std::int32_t x;
    std::vector<std::string> plane3;  // Map Mask, then both rows
  };
  const Put puts[] = {
      {3, {"out 03C4 02", "out 03C5 08",                                       // plane 3 only
           "out 03CE 08", "out 03CF 1F", "read A0640 ??", "write A0640 1E",    // row 20: first
           "out 03CE 08", "out 03CF FF",                                       // no inner byte
           "out 03CE 08", "out 03CF FE", "read A0641 ??", "write A0641 97",    // last, byte 2
           "out 03CE 08", "out 03CF 1F", "read A0690 ??", "write A0690 1C",    // row 21
           "out 03CE 08", "out 03CF FF",                                       //
           "out 03CE 08", "out 03CF FE", "read A0691 ??", "write A0691 3C"}},  //
      {6, {"out 03C4 02", "out 03C5 08",                                       // plane 3 only
           "out 03CE 08", "out 03CF 03", "read A0640 ??", "write A0640 03",    // row 20: first
           "out 03CE 08", "out 03CF FF", "read A0641 ??", "write A0641 D2",    // inner, byte 2
           "out 03CE 08", "out 03CF C0", "read A0642 ??", "write A0642 E0",    // last: carry
           "out 03CE 08", "out 03CF 03", "read A0690 ??", "write A0690 03",    // row 21
           "out 03CE 08", "out 03CF FF", "read A0691 ??", "write A0691 87",    //
           "out 03CE 08", "out 03CF C0", "read A0692 ??", "write A0692 84"}},  //
  };
  for (const auto& put : puts) {
    SCOPED_TRACE("put at x = " + std::to_string(put.x));
    set_screen(before);
    start_trace();
    PUT_SCREEN(buffer, put.x, 20, PUT_MODE::PUT_FORCE);

    const auto& lines = traced();
    const std::size_t block = put.plane3.size();
    ASSERT_EQ(lines.size(), 2 + 4 * block + 4);
    EXPECT_TRUE(same_lines_at(lines, 0, Traffic{}.gc(3, 0x00).lines));
    EXPECT_TRUE(same_lines_at(lines, 2, put.plane3));
    for (int plane = 2; plane >= 0; --plane) {
      std::vector<std::string> pattern = put.plane3;
      pattern[1] = format("out 03C5 %02X", 1u << plane);
      for (auto& line : pattern) {
        if (line.rfind("write ", 0) == 0) line.replace(line.size() - 2, 2, "??");
      }
      EXPECT_TRUE(same_lines_at(lines, 2 + static_cast<std::size_t>(3 - plane) * block, pattern));
    }
    EXPECT_TRUE(same_lines_at(lines, 2 + 4 * block, Traffic{}.gc(3, 0x00).seq(2, 0x0F).lines));

    // The twelve pixels of each row arrive unchanged; their neighbours in the edge bytes stay.
    EXPECT_TRUE(same_screen(screen(), put_model(before, rectangle(before, 5, 10, 12, 2), put.x, 20,
                                                12, 2, PUT_MODE::PUT_FORCE)));
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.bytes().begin(), buffer.bytes().end()),
              stored);  // the buffer is only read
  }
}

// ---- Saving and restoring at every x mod 8 ----------------------------------------------------

TEST_F(ScreenBuffers, SaveAndRestoreAtEveryXMod8LeavesTheScreenAsItWas) {
  INIT_VGA();
  const std::int32_t widths[] = {1, 5, 8, 11, 16, 23};
  const std::int32_t height = 3;
  std::uint32_t seed = 100;
  for (std::int32_t s = 0; s < 8; ++s) {
    for (const std::int32_t width : widths) {
      const std::int32_t x = 200 + s;
      const std::int32_t y = 100 + s;
      SCOPED_TRACE("x = " + std::to_string(x) + ", width " + std::to_string(width));
      const Screen before = random_screen(seed++);
      SCREEN_BUFFER buffer(width, height);

      start_trace();
      GET_SCREEN(buffer, x, y);
      // n + 1 reads per row and plane at ascending addresses.
      const auto n = static_cast<std::uint32_t>((width + 7) / 8);
      std::vector<std::uint32_t> reads;
      for (int plane = 3; plane >= 0; --plane) {
        for (std::int32_t row = y; row < y + height; ++row) {
          for (std::uint32_t m = 0; m <= n; ++m) {
            reads.push_back(0xA0000 + static_cast<std::uint32_t>(80 * row + x / 8) + m);
          }
        }
      }
      EXPECT_EQ(addresses(traced(), "read"), reads);
      EXPECT_TRUE(addresses(traced(), "write").empty());
      EXPECT_EQ(gc_writes(traced(), 4), (std::vector<std::string>{"03", "02", "01", "00"}));
      EXPECT_EQ(std::vector<std::uint8_t>(buffer.bytes().begin(), buffer.bytes().end()),
                saved_bytes(before, x, y, width, height));
      EXPECT_EQ(machine().vga().graphics(8), 0xFF);
      EXPECT_EQ(machine().vga().graphics(4), 0x00);

      // Change every pixel of the rectangle, then put the saved one back.
      for (std::int32_t j = 0; j < height; ++j) {
        for (std::int32_t i = 0; i < width; ++i) set_pixel(x + i, y + j, pixel(x + i, y + j) ^ 6);
      }
      PUT_SCREEN(buffer, x, y, PUT_MODE::PUT_FORCE);
      EXPECT_TRUE(same_screen(screen(), before));
      EXPECT_EQ(machine().vga().graphics(3), 0x00);
      EXPECT_EQ(machine().vga().sequencer(2), 0x0F);
      EXPECT_EQ(machine().vga().graphics(8), right_mask(x + width - 1));
    }
  }
}

// ---- Putting elsewhere under each mode --------------------------------------------------------

TEST_F(ScreenBuffers, PutElsewhereCombinesEveryPixelByTheMode) {
  INIT_VGA();
  struct Mode {
    PUT_MODE mode;
    unsigned code;  // what goes into GC 3
  };
  const Mode modes[] = {{PUT_MODE::PUT_FORCE, 0x00},
                        {PUT_MODE::PUT_AND, 0x08},
                        {PUT_MODE::PUT_OR, 0x10},
                        {PUT_MODE::PUT_XOR, 0x18}};
  const std::int32_t widths[] = {3, 13, 20};
  const std::int32_t height = 2;
  std::uint32_t seed = 500;
  for (const auto& m : modes) {
    for (std::int32_t from = 0; from < 8; ++from) {
      for (std::int32_t to = 0; to < 8; ++to) {
        const std::int32_t width = widths[(from + to) % 3];
        const std::int32_t x1 = 64 + from, y1 = 30;
        const std::int32_t x2 = 320 + to, y2 = 200 + from;
        SCOPED_TRACE(std::string(to_string(m.mode)) + " from x = " + std::to_string(x1) +
                     " to x = " + std::to_string(x2) + ", width " + std::to_string(width));
        const Screen before = random_screen(seed++);
        SCREEN_BUFFER buffer(width, height);
        GET_SCREEN(buffer, x1, y1);

        start_trace();
        PUT_SCREEN(buffer, x2, y2, m.mode);
        EXPECT_TRUE(
            same_screen(screen(), put_model(before, rectangle(before, x1, y1, width, height), x2,
                                            y2, width, height, m.mode)));

        const auto& lines = traced();
        ASSERT_GE(lines.size(), 6u);
        EXPECT_TRUE(same_lines_at(lines, 0, Traffic{}.gc(3, m.code).lines));
        EXPECT_TRUE(
            same_lines_at(lines, lines.size() - 4, Traffic{}.gc(3, 0x00).seq(2, 0x0F).lines));
        // One latch-loading read and one write per covered byte, three Bit Mask writes per row
        // and plane.
        const auto covered = static_cast<std::size_t>((x2 + width - 1) / 8 - x2 / 8 + 1);
        const auto writes = addresses(lines, "write");
        EXPECT_EQ(writes.size(), static_cast<std::size_t>(4 * height) * covered);
        EXPECT_EQ(addresses(lines, "read"), writes);
        EXPECT_EQ(gc_writes(lines, 8).size(), static_cast<std::size_t>(4 * height * 3));
      }
    }
  }
}

TEST_F(ScreenBuffers, PutXorTwiceLeavesTheScreenAsItWas) {
  INIT_VGA();
  struct Case {
    std::int32_t x, y, width, height;
  };
  const Case cases[] = {{0, 0, 8, 1}, {3, 7, 29, 5}, {101, 200, 1, 9}, {500, 400, 138, 78}};
  std::uint32_t seed = 900;
  for (const auto& c : cases) {
    SCOPED_TRACE("at (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
    const Screen before = random_screen(seed++);
    SCREEN_BUFFER buffer(c.width, c.height);
    GET_SCREEN(buffer, 17, 301);  // a rectangle from elsewhere, with another x mod 8
    PUT_SCREEN(buffer, c.x, c.y, PUT_MODE::PUT_XOR);
    EXPECT_FALSE(same_screen(screen(), before));
    PUT_SCREEN(buffer, c.x, c.y, PUT_MODE::PUT_XOR);
    EXPECT_TRUE(same_screen(screen(), before));
  }
}

TEST_F(ScreenBuffers, NewBufferIsABlackRectangleUnderEachMode) {
  INIT_VGA();
  struct Case {
    PUT_MODE mode;
    bool blackens;
  };
  const Case cases[] = {{PUT_MODE::PUT_FORCE, true},
                        {PUT_MODE::PUT_AND, true},
                        {PUT_MODE::PUT_OR, false},
                        {PUT_MODE::PUT_XOR, false}};
  const std::int32_t x = 37, y = 50, width = 21, height = 4;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(to_string(c.mode)));
    const Screen before = random_screen(42);
    const SCREEN_BUFFER buffer(width, height);
    PUT_SCREEN(buffer, x, y, c.mode);
    Screen expected = before;
    if (c.blackens) {
      for (std::int32_t j = 0; j < height; ++j) {
        for (std::int32_t i = 0; i < width; ++i) expected.paint(x + i, y + j, 0);
      }
    }
    EXPECT_TRUE(same_screen(screen(), expected));
  }
}

// ---- Edge bytes and masks ---------------------------------------------------------------------

TEST_F(ScreenBuffers, EdgeMasksAndBytesPerRow) {
  INIT_VGA();
  struct Case {
    std::int32_t x, width;
    std::vector<std::string> masks;  // Bit Mask writes of one row and plane
    std::size_t writes;              // screen bytes written per row and plane
  };
  const Case cases[] = {
      {2, 4, {"3C", "FF", "FC"}, 1},   // within one byte: LEFT_MASK(2) AND RIGHT_MASK(5)
      {0, 8, {"FF", "FF", "FF"}, 1},   // one whole byte
      {8, 16, {"FF", "FF", "FF"}, 2},  // whole bytes
      {3, 12, {"1F", "FF", "FE"}, 2}, {6, 12, {"03", "FF", "C0"}, 3},
      {7, 2, {"01", "FF", "80"}, 2},  // two pixels astride a byte boundary
  };
  const std::int32_t y = 60, height = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE("x = " + std::to_string(c.x) + ", width " + std::to_string(c.width));
    const Screen before = random_screen(77);
    SCREEN_BUFFER buffer(c.width, height);
    GET_SCREEN(buffer, c.x, y);
    if (c.x % 8 == 0 && c.width % 8 == 0) {
      // Aligned: the stored bytes are the screen bytes as they are.
      std::vector<std::uint8_t> screen_bytes;
      for (int plane = 3; plane >= 0; --plane) {
        for (std::int32_t row = y; row < y + height; ++row) {
          for (std::int32_t k = 0; k < c.width / 8; ++k) {
            screen_bytes.push_back(
                before.at(plane, static_cast<std::uint32_t>(80 * row + c.x / 8 + k)));
          }
        }
      }
      EXPECT_EQ(std::vector<std::uint8_t>(buffer.bytes().begin(), buffer.bytes().end()),
                screen_bytes);
    }
    const std::vector<int> source = rectangle(before, c.x, y, c.width, height);
    const Screen other = random_screen(78);
    start_trace();
    PUT_SCREEN(buffer, c.x, y, PUT_MODE::PUT_FORCE);
    std::vector<std::string> masks;
    for (int i = 0; i < 4 * height; ++i) masks.insert(masks.end(), c.masks.begin(), c.masks.end());
    EXPECT_EQ(gc_writes(traced(), 8), masks);
    EXPECT_EQ(addresses(traced(), "write").size(), static_cast<std::size_t>(4 * height) * c.writes);
    EXPECT_TRUE(same_screen(
        screen(), put_model(other, source, c.x, y, c.width, height, PUT_MODE::PUT_FORCE)));
  }
}

// ---- The screen limits ------------------------------------------------------------------------

TEST_F(ScreenBuffers, LargestRectangleIs639By479AtTheOrigin) {
  INIT_VGA();
  const Screen first = random_screen(1000);
  SCREEN_BUFFER buffer(639, 479);
  GET_SCREEN(buffer, 0, 0);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.bytes().begin(), buffer.bytes().end()),
            saved_bytes(first, 0, 0, 639, 479));
  const Screen second = random_screen(1001);
  PUT_SCREEN(buffer, 0, 0, PUT_MODE::PUT_FORCE);
  // Everything but column 639 and row 479 comes back.
  Screen expected = first;
  for (int y = 0; y < HEIGHT; ++y) expected.paint(639, y, second.pixel(639, y));
  for (int x = 0; x < WIDTH; ++x) expected.paint(x, 479, second.pixel(x, 479));
  EXPECT_TRUE(same_screen(screen(), expected));

  // The last column and row a rectangle may reach are 638 and 478.
  const Screen third = random_screen(1002);
  SCREEN_BUFFER corner(10, 10);
  GET_SCREEN(corner, 629, 469);
  PUT_SCREEN(corner, 0, 0, PUT_MODE::PUT_FORCE);
  PUT_SCREEN(corner, 629, 469, PUT_MODE::PUT_XOR);
  EXPECT_EQ(rectangle(screen(), 629, 469, 10, 10), std::vector<int>(100, 0));
  EXPECT_EQ(rectangle(screen(), 0, 0, 10, 10), rectangle(third, 629, 469, 10, 10));
}

TEST_F(ScreenBuffers, RectanglesOffTheScreenRaiseBeforeAnyPortIsWritten) {
  INIT_VGA();
  struct Case {
    std::int32_t width, height, x, y;
  };
  const Case cases[] = {
      {639, 479, 1, 0},
      {639, 479, 0, 1},
      {640, 1, 0, 0},
      {1, 480, 0, 0},
      {10, 10, 630, 0},
      {10, 10, 0, 470},
      {1, 1, 639, 0},
      {1, 1, 0, 479},
      {1, 1, -1, 0},
      {1, 1, 0, -1},
      {1, 1, MIN_INT32, 0},
      {1, 1, 0, MIN_INT32},
      {10, 10, MAX_INT32 - 5, 0},  // x + width overflows 32 bits
      {10, 10, 0, MAX_INT32 - 5},
      {639, 1, MAX_INT32, 0},
      {1, 479, 0, MAX_INT32},
  };
  const Screen before = random_screen(5);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at (" +
                 std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
    SCREEN_BUFFER buffer(c.width, c.height);
    start_trace();
    EXPECT_THROW(GET_SCREEN(buffer, c.x, c.y), OUTSIDE_SCREEN_ERROR);
    for (const PUT_MODE mode : ALL_MODES) {
      EXPECT_THROW(PUT_SCREEN(buffer, c.x, c.y, mode), OUTSIDE_SCREEN_ERROR);
    }
    EXPECT_TRUE(traced().empty());
    EXPECT_EQ(std::count(buffer.bytes().begin(), buffer.bytes().end(), 0),
              static_cast<std::ptrdiff_t>(buffer.bytes().size()));
  }
  try {
    SCREEN_BUFFER buffer(1, 1);
    GET_SCREEN(buffer, 639, 0);
    ADD_FAILURE() << "GET_SCREEN ran";
  } catch (const OUTSIDE_SCREEN_ERROR& error) {
    EXPECT_STREQ(error.what(), "VGA_GRAPHICS.OUTSIDE_SCREEN_ERROR");
  }
  EXPECT_TRUE(same_screen(screen(), before));
}

// ---- With the rest of the library -------------------------------------------------------------

TEST_F(ScreenBuffers, PutPixelDrawsNormallyAfterPutScreen) {
  INIT_VGA();
  for (const PUT_MODE mode : ALL_MODES) {
    SCOPED_TRACE(std::string(to_string(mode)));
    random_screen(31);
    SCREEN_BUFFER buffer(20, 3);
    GET_SCREEN(buffer, 10, 10);
    PUT_SCREEN(buffer, 101, 40, mode);
    EXPECT_EQ(machine().vga().graphics(3), 0x00);
    EXPECT_EQ(machine().vga().sequencer(2), 0x0F);

    // A pixel in a byte the put has just written, and one far from it.
    for (const auto& [x, y, colour] :
         {std::tuple{103, 41, COLOR::YELLOW}, std::tuple{0, 0, COLOR::LIGHT_RED},
          std::tuple{639, 479, COLOR::BLUE}}) {
      Screen expected = screen();
      expected.paint(x, y, colour);
      PUT_PIXEL(x, y, colour);
      EXPECT_TRUE(same_screen(screen(), expected));
      EXPECT_EQ(GET_PIXEL(x, y), colour);
    }
  }
}

// An off-screen PUT_PIXEL leaves GC 1 at FFh; a put after it must still draw the buffer, not the
// pixel's colour, and a put after a normal drawing call writes no GC 1 at all.
TEST_F(ScreenBuffers, PutScreenAfterAnOffScreenPixelDrawsTheBuffer) {
  INIT_VGA();
  const Screen before = random_screen(77);
  SCREEN_BUFFER buffer(16, 2);
  GET_SCREEN(buffer, 40, 20);
  EXPECT_THROW(PUT_PIXEL(640, 0, COLOR::YELLOW), OUTSIDE_SCREEN_ERROR);

  start_trace();
  PUT_SCREEN(buffer, 200, 100, PUT_MODE::PUT_FORCE);
  ASSERT_GE(traced().size(), 4u);
  EXPECT_EQ(std::vector<std::string>(traced().begin(), traced().begin() + 4),
            (Traffic{}.gc(1, 0x00).gc(3, 0x00).lines));
  EXPECT_EQ(rectangle(screen(), 200, 100, 16, 2), rectangle(before, 40, 20, 16, 2));

  start_trace();
  PUT_SCREEN(buffer, 300, 100, PUT_MODE::PUT_FORCE);
  EXPECT_EQ(std::vector<std::string>(traced().begin(), traced().begin() + 2),
            (Traffic{}.gc(3, 0x00).lines));
}

TEST_F(ScreenBuffers, BufferFilledInOneVgaSessionIsDrawnInTheNext) {
  INIT_VGA();
  const Screen first = random_screen(64);
  SCREEN_BUFFER buffer(30, 7);
  GET_SCREEN(buffer, 100, 50);
  CLOSE_VGA();
  INIT_VGA();  // the BIOS clears the screen
  const Screen cleared = screen();
  EXPECT_EQ(rectangle(cleared, 100, 50, 30, 7), std::vector<int>(210, 0));

  PUT_SCREEN(buffer, 100, 50, PUT_MODE::PUT_FORCE);
  PUT_SCREEN(buffer, 333, 300, PUT_MODE::PUT_FORCE);
  const std::vector<int> saved = rectangle(first, 100, 50, 30, 7);
  Screen expected = put_model(cleared, saved, 100, 50, 30, 7, PUT_MODE::PUT_FORCE);
  expected = put_model(expected, saved, 333, 300, 30, 7, PUT_MODE::PUT_FORCE);
  EXPECT_TRUE(same_screen(screen(), expected));
}

// Out of VGA mode both operations raise before anything else (see outside_vga_mode_test.cpp);
// a buffer filled before CLOSE_VGA is refused too and keeps its bytes.
TEST_F(ScreenBuffers, FilledBufferIsRefusedAfterCloseVgaAndKeepsItsBytes) {
  INIT_VGA();
  const Screen original = random_screen(3);
  SCREEN_BUFFER buffer(12, 2);
  GET_SCREEN(buffer, 5, 10);
  CLOSE_VGA();
  const std::vector<std::uint8_t> saved(buffer.bytes().begin(), buffer.bytes().end());
  const Screen after_close = screen();
  start_trace();
  EXPECT_THROW(GET_SCREEN(buffer, 40, 40), NOT_IN_VGA_ERROR);
  EXPECT_THROW(PUT_SCREEN(buffer, 40, 40, PUT_MODE::PUT_FORCE), NOT_IN_VGA_ERROR);
  EXPECT_TRUE(traced().empty());
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.bytes().begin(), buffer.bytes().end()), saved);
  EXPECT_EQ(saved, saved_bytes(original, 5, 10, 12, 2));
  EXPECT_TRUE(same_screen(screen(), after_close));
}

}  // namespace
