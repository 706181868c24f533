// The modelled mouse driver (INT 33h): each service against the answers the common
// Microsoft-compatible driver documents, the cursor it shows over the picture, and scripted input
// delivered at its points of the run.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "pc/pc.hpp"
#include "support/colours.hpp"
#include "support/machine_fixture.hpp"
#include "vga_graphics/platform.hpp"

namespace {

using VGA_GRAPHICS::platform::REAL_MODE_INTERRUPT;
using VGA_GRAPHICS::platform::REGISTER_SET;

// Colours as the screen shows them (support/colours.hpp), and EGA colour 04h, red.
const std::uint32_t BLACK = test::rgb_of_colour(0);
const std::uint32_t BLUE = test::rgb_of_colour(1);
const std::uint32_t BROWN = test::rgb_of_colour(6);
const std::uint32_t LIGHT_BLUE = test::rgb_of_colour(9);
const std::uint32_t YELLOW = test::rgb_of_colour(14);
const std::uint32_t WHITE = test::rgb_of_colour(15);
constexpr std::uint32_t RED = 0xAA0000;

constexpr std::uint8_t L = pc::BUTTON_LEFT;
constexpr std::uint8_t R = pc::BUTTON_RIGHT;
constexpr std::uint8_t M = pc::BUTTON_MIDDLE;

REGISTER_SET int33(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0,
                   std::uint16_t dx = 0) {
  REGISTER_SET registers;
  registers.AX = ax;
  registers.BX = bx;
  registers.CX = cx;
  registers.DX = dx;
  REAL_MODE_INTERRUPT(0x33, registers);
  return registers;
}

void set_mode(std::uint8_t mode) {
  REGISTER_SET registers;
  registers.AX = mode;
  REAL_MODE_INTERRUPT(0x10, registers);
}

// ---- The services, as a table -------------------------------------------------------------------

// A step before the call a case checks: a call (its answer not looked at), the pointer's new state
// from a host, or a mode set.
struct Call {
  std::uint16_t ax, bx, cx, dx;
};
struct Point {
  std::int32_t x, y;
  std::uint8_t buttons;
};
struct Mode {
  std::uint8_t number;
};
using Step = std::variant<Call, Point, Mode>;

constexpr Call RESET{0x0000, 0, 0, 0};

struct Service {
  const char* name;
  std::uint8_t buttons;  // of the mouse; 0: no driver
  std::uint8_t mode;     // at the start
  std::vector<Step> before;
  Call call;
  Call answer;  // AX, BX, CX, DX as the call returns them
  pc::Adapter adapter = pc::Adapter::vga;
};

std::ostream& operator<<(std::ostream& out, const Service& service) { return out << service.name; }

std::string name_of(const ::testing::TestParamInfo<Service>& service) { return service.param.name; }

class MouseServices : public test::MachineTest, public ::testing::WithParamInterface<Service> {};

TEST_P(MouseServices, AnswerAsTheDriverDocuments) {
  const Service& c = GetParam();
  rebuild({c.adapter, 16384, c.mode, c.buttons});
  for (const Step& step : c.before) {
    if (const auto* call = std::get_if<Call>(&step)) {
      static_cast<void>(int33(call->ax, call->bx, call->cx, call->dx));
    } else if (const auto* point = std::get_if<Point>(&step)) {
      machine().point({point->x, point->y, point->buttons});
    } else {
      set_mode(std::get<Mode>(step).number);
    }
  }
  const REGISTER_SET out = int33(c.call.ax, c.call.bx, c.call.cx, c.call.dx);
  EXPECT_EQ(out.AX, c.answer.ax);
  EXPECT_EQ(out.BX, c.answer.bx);
  EXPECT_EQ(out.CX, c.answer.cx);
  EXPECT_EQ(out.DX, c.answer.dx);
  EXPECT_EQ(out.BP, 0);
  EXPECT_EQ(out.ES, 0);
  EXPECT_EQ(out.FLAGS, 0);
}

// Mode 12h: the driver's virtual screen is the 640 x 480 picture, one pixel a position.
INSTANTIATE_TEST_SUITE_P(
    Graphics, MouseServices,
    ::testing::Values(
        Service{"ResetTwoButtons", 2, 0x12, {}, RESET, {0xFFFF, 0x0002, 0, 0}},
        Service{"ResetThreeButtons", 3, 0x12, {}, RESET, {0xFFFF, 0x0003, 0, 0}},
        // No driver: the vector's IRET, every register as it was.
        Service{"NoDriverReset",
                0,
                0x12,
                {},
                {0x0000, 0x1234, 0x5678, 0x9ABC},
                {0x0000, 0x1234, 0x5678, 0x9ABC}},
        Service{"NoDriverPosition",
                0,
                0x12,
                {RESET, Point{5, 6, L}},
                {0x0003, 1, 2, 3},
                {0x0003, 1, 2, 3}},
        Service{
            "ResetCentresTheCursor", 2, 0x12, {RESET}, {0x0003, 0, 0, 0}, {0x0003, 0, 320, 240}},
        Service{"PositionIsThePointersPixel",
                2,
                0x12,
                {RESET, Point{100, 50, 0}},
                {0x0003, 0, 0, 0},
                {0x0003, 0, 100, 50}},
        Service{"ButtonsHeld",
                2,
                0x12,
                {RESET, Point{10, 20, L | R}},
                {0x0003, 0, 0, 0},
                {0x0003, L | R, 10, 20}},
        Service{"NoMiddleButtonOnTwo",
                2,
                0x12,
                {RESET, Point{10, 20, M | L}},
                {0x0003, 0, 0, 0},
                {0x0003, L, 10, 20}},
        Service{"MiddleButtonOnThree",
                3,
                0x12,
                {RESET, Point{10, 20, M}},
                {0x0003, 0, 0, 0},
                {0x0003, M, 10, 20}},
        Service{"PointerBeyondThePictureAtItsEdge",
                2,
                0x12,
                {RESET, Point{700, 500, 0}},
                {0x0003, 0, 0, 0},
                {0x0003, 0, 639, 479}},
        Service{"ShowAndHideAnswerNothing", 2, 0x12, {RESET}, {0x0001, 7, 8, 9}, {0x0001, 7, 8, 9}},
        Service{"HideAnswersNothing", 2, 0x12, {RESET}, {0x0002, 7, 8, 9}, {0x0002, 7, 8, 9}},
        Service{"SetPosition",
                2,
                0x12,
                {RESET, Call{0x0004, 0, 300, 200}},
                {0x0003, 0, 0, 0},
                {0x0003, 0, 300, 200}},
        Service{"SetPositionAnswersNothing",
                2,
                0x12,
                {RESET},
                {0x0004, 1, 300, 200},
                {0x0004, 1, 300, 200}},
        Service{"SetPositionKeptInTheLimits",
                2,
                0x12,
                {RESET, Call{0x0007, 0, 100, 200}, Call{0x0004, 0, 50, 60}},
                {0x0003, 0, 0, 0},
                {0x0003, 0, 100, 60}},
        Service{"HorizontalLimitsSwapped",
                2,
                0x12,
                {RESET, Call{0x0007, 0, 500, 100}, Point{20, 30, 0}},
                {0x0003, 0, 0, 0},
                {0x0003, 0, 100, 30}},
        Service{"HorizontalLimitsTheOtherEdge",
                2,
                0x12,
                {RESET, Call{0x0007, 0, 500, 100}, Point{600, 30, 0}},
                {0x0003, 0, 0, 0},
                {0x0003, 0, 500, 30}},
        Service{"VerticalLimits",
                2,
                0x12,
                {RESET, Call{0x0008, 0, 20, 10}, Point{0, 300, 0}},
                {0x0003, 0, 0, 0},
                {0x0003, 0, 0, 20}},
        Service{"LimitsMoveTheCursorInside",
                2,
                0x12,
                {RESET, Call{0x0007, 0, 0, 100}},
                {0x0003, 0, 0, 0},
                {0x0003, 0, 100, 240}},
        Service{"ResetTakesTheWholeScreenBack",
                2,
                0x12,
                {RESET, Call{0x0007, 0, 0, 100}, RESET, Point{600, 30, 0}},
                {0x0003, 0, 0, 0},
                {0x0003, 0, 600, 30}},
        Service{"PressesAndTheLastPressesPosition",
                2,
                0x12,
                {RESET, Point{10, 20, L}, Point{10, 20, 0}, Point{30, 40, L}},
                {0x0005, 0, 0, 0},
                {L, 2, 30, 40}},
        Service{"PressesClearedByTheCall",
                2,
                0x12,
                {RESET, Point{10, 20, L}, Call{0x0005, 0, 0, 0}, Point{50, 60, L}},
                {0x0005, 0, 0, 0},
                {L, 0, 10, 20}},
        Service{"Releases",
                2,
                0x12,
                {RESET, Point{10, 20, L}, Point{15, 25, 0}},
                {0x0006, 0, 0, 0},
                {0, 1, 15, 25}},
        Service{"ReleasesOfOneButtonOnly",
                2,
                0x12,
                {RESET, Point{10, 20, L | R}, Point{15, 25, R}},
                {0x0006, 1, 0, 0},
                {R, 0, 0, 0}},
        Service{"RightPresses", 2, 0x12, {RESET, Point{5, 6, R}}, {0x0005, 1, 0, 0}, {R, 1, 5, 6}},
        Service{"AButtonTheMouseLacks",
                2,
                0x12,
                {RESET, Point{5, 6, M}},
                {0x0005, 2, 9, 9},
                {0, 0, 0, 0}},
        Service{"MiddlePressesOnThree",
                3,
                0x12,
                {RESET, Point{5, 6, M}},
                {0x0005, 2, 0, 0},
                {M, 1, 5, 6}},
        Service{"ResetClearsPresses",
                2,
                0x12,
                {RESET, Point{5, 6, L}, Point{5, 6, 0}, RESET},
                {0x0005, 0, 0, 0},
                {0, 0, 0, 0}},
        // 8 mickeys for 8 pixels across, 16 for 8 pixels down.
        Service{"MotionInMickeys",
                2,
                0x12,
                {RESET, Point{100, 100, 0}, Point{110, 90, 0}},
                {0x000B, 0, 0, 0},
                {0x000B, 0, 10, 0xFFEC}},
        Service{"MotionClearedByTheCall",
                2,
                0x12,
                {RESET, Point{100, 100, 0}, Point{110, 90, 0}, Call{0x000B, 0, 0, 0}},
                {0x000B, 0, 0, 0},
                {0x000B, 0, 0, 0}},
        Service{"MotionCountedBeyondTheLimits",
                2,
                0x12,
                {RESET, Call{0x0007, 0, 0, 50}, Point{100, 100, 0}, Point{200, 103, 0}},
                {0x000B, 0, 0, 0},
                {0x000B, 0, 100, 6}},
        Service{"Version", 2, 0x12, {}, {0x0024, 0, 0, 0x1111}, {0x0024, 0x0820, 0x0400, 0x1111}},
        Service{
            "OtherFunctionsAnswerNothing", 2, 0x12, {RESET}, {0x0010, 1, 2, 3}, {0x0010, 1, 2, 3}}),
    name_of);

// Text mode 03h: a 640 x 200 virtual screen, a character cell 8 x 8 of it and every position its
// cell's corner; the VGA's picture is 720 x 400, cells of 9 x 16 pixels.
INSTANTIATE_TEST_SUITE_P(
    Text, MouseServices,
    ::testing::Values(
        Service{"TextResetCentre", 2, 0x03, {RESET}, {0x0003, 0, 0, 0}, {0x0003, 0, 320, 96}},
        Service{"TextPictureCornerToItsCell",
                2,
                0x03,
                {RESET, Point{719, 399, 0}},
                {0x0003, 0, 0, 0},
                {0x0003, 0, 632, 192}},
        Service{"TextPixelToItsCell",
                2,
                0x03,
                {RESET, Point{100, 100, 0}},
                {0x0003, 0, 0, 0},
                {0x0003, 0, 88, 48}},
        Service{"TextSetPositionToTheCell",
                2,
                0x03,
                {RESET, Call{0x0004, 0, 13, 21}},
                {0x0003, 0, 0, 0},
                {0x0003, 0, 8, 16}},
        Service{"TextLimitsToCells",
                2,
                0x03,
                {RESET, Call{0x0007, 0, 13, 101}, Point{719, 0, 0}},
                {0x0003, 0, 0, 0},
                {0x0003, 0, 96, 0}},
        Service{"TextPressAtTheCell",
                2,
                0x03,
                {RESET, Point{30, 50, L}},
                {0x0005, 0, 0, 0},
                {L, 1, 24, 24}},
        // 8 mickeys for a cell across, 16 for a cell down.
        Service{"TextMotion",
                2,
                0x03,
                {RESET, Point{0, 0, 0}, Point{18, 32, 0}},
                {0x000B, 0, 0, 0},
                {0x000B, 0, 16, 32}},
        // The BIOS's mode sets: the virtual screen follows the mode, with limits on all of it.
        Service{"ModeSetToGraphics",
                2,
                0x03,
                {RESET, Mode{0x12}, Point{639, 479, 0}},
                {0x0003, 0, 0, 0},
                {0x0003, 0, 639, 479}},
        Service{"ModeSetToText",
                2,
                0x12,
                {RESET, Mode{0x03}, Point{719, 399, 0}},
                {0x0003, 0, 0, 0},
                {0x0003, 0, 632, 192}},
        // The EGA's mode 03h: 640 x 350, cells of 8 x 14 pixels.
        Service{"EgaTextPictureCorner",
                2,
                0x03,
                {RESET, Point{639, 349, 0}},
                {0x0003, 0, 0, 0},
                {0x0003, 0, 632, 192},
                pc::Adapter::ega},
        Service{"EgaTextPixelToItsCell",
                2,
                0x03,
                {RESET, Point{100, 100, 0}},
                {0x0003, 0, 0, 0},
                {0x0003, 0, 96, 56},
                pc::Adapter::ega}),
    name_of);

// ---- The cursor ---------------------------------------------------------------------------------

class CursorOverPicture : public test::MachineTest {
 protected:
  pc::Frame picture() {
    pc::Frame frame;
    machine().vga().render(frame);
    return frame;
  }
  pc::Frame shown() {
    pc::Frame frame;
    machine().render(frame);
    return frame;
  }
  static std::uint32_t at(const pc::Frame& frame, int x, int y) {
    return frame.pixels[static_cast<std::size_t>(y * frame.width + x)];
  }
  // The pixels where the picture shown differs from the adapter's own.
  std::set<std::pair<int, int>> changed() {
    const pc::Frame under = picture();
    const pc::Frame over = shown();
    std::set<std::pair<int, int>> pixels;
    for (int y = 0; y < under.height; ++y) {
      for (int x = 0; x < under.width; ++x) {
        if (at(under, x, y) != at(over, x, y)) pixels.insert({x, y});
      }
    }
    return pixels;
  }
  // Mode 12h in blue, the driver reset with the cursor at (x, y) and shown.
  void blue_screen_with_cursor_at(int x, int y) {
    set_mode(0x12);
    for (int py = 0; py < 480; ++py) {
      for (int px = 0; px < 640; ++px) set_pixel(px, py, 1);
    }
    static_cast<void>(int33(0x0000));
    static_cast<void>(int33(0x0001));
    static_cast<void>(
        int33(0x0004, 0, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)));
  }
};

// Shown while the hide counter is 0: a reset sets it to -1, a show adds one up to 0, a hide takes
// one away.
TEST_F(CursorOverPicture, ShownWhileTheHideCounterIsZero) {
  struct Case {
    std::vector<std::uint16_t> calls;
    bool shown;
  };
  const Case cases[] = {
      {{0x0000}, false},
      {{0x0000, 0x0001}, true},
      {{0x0000, 0x0001, 0x0001}, true},
      {{0x0000, 0x0001, 0x0001, 0x0002}, false},
      {{0x0000, 0x0002, 0x0001}, false},
      {{0x0000, 0x0002, 0x0001, 0x0001}, true},
      {{0x0000, 0x0001, 0x0002, 0x0001}, true},
      {{0x0000, 0x0001, 0x0000}, false},
  };
  set_mode(0x12);
  for (const Case& c : cases) {
    std::string calls;
    for (const std::uint16_t function : c.calls) {
      static_cast<void>(int33(function));
      calls += std::to_string(function) + " ";
    }
    EXPECT_EQ(!changed().empty(), c.shown) << calls;
  }
}

TEST_F(CursorOverPicture, NoDriverNoCursor) {
  rebuild({pc::Adapter::vga, 16384, 0x12, 0});
  static_cast<void>(int33(0x0000));
  static_cast<void>(int33(0x0001));
  EXPECT_TRUE(changed().empty());
}

// An arrow with its tip at the hot spot, white edged with black, within the 16 x 16 pixels below
// and to the right of it; the planes stay as they were.
TEST_F(CursorOverPicture, AnArrowOverTheGraphicsPicture) {
  blue_screen_with_cursor_at(100, 100);
  const auto planes = screen();
  const pc::Frame frame = shown();
  EXPECT_EQ(at(frame, 100, 100), BLACK) << "the tip, edged";
  EXPECT_EQ(at(frame, 101, 102), WHITE) << "inside, below the tip";
  EXPECT_EQ(at(frame, 99, 100), BLUE);
  EXPECT_EQ(at(frame, 100, 99), BLUE);
  EXPECT_EQ(at(frame, 115, 100), BLUE) << "the arrow's right side slopes";
  int white = 0;
  for (const auto& [x, y] : changed()) {
    EXPECT_TRUE(x >= 100 && x < 116 && y >= 100 && y < 116) << x << ", " << y;
    const std::uint32_t colour = at(frame, x, y);
    EXPECT_TRUE(colour == BLACK || colour == WHITE) << std::hex << colour;
    white += colour == WHITE;
  }
  EXPECT_GT(white, 30);
  EXPECT_TRUE(planes == screen()) << "the planes were touched";
  EXPECT_EQ(pixel(101, 102), 1);
}

TEST_F(CursorOverPicture, TheArrowsColoursGoThroughThePalette) {
  blue_screen_with_cursor_at(200, 300);
  REGISTER_SET registers;
  registers.AX = 0x1000;  // palette register BL = BH
  registers.BX = 0x040F;  // colour 15 shows EGA colour 04h, red
  REAL_MODE_INTERRUPT(0x10, registers);
  EXPECT_EQ(at(shown(), 201, 302), RED);
}

TEST_F(CursorOverPicture, CutAtThePicturesEdges) {
  blue_screen_with_cursor_at(634, 474);
  const auto pixels = changed();
  EXPECT_FALSE(pixels.empty());
  for (const auto& [x, y] : pixels) EXPECT_TRUE(x >= 634 && y >= 474);
}

// A host's state is seen from the next operation on: the picture of the operations made so far
// has the cursor where it was.
TEST_F(CursorOverPicture, FollowsThePointerFromTheNextOperation) {
  blue_screen_with_cursor_at(100, 100);
  machine().point({300, 200, 0});
  EXPECT_EQ(*changed().begin(), std::make_pair(100, 100));
  static_cast<void>(int33(0x0003));
  const auto pixels = changed();
  ASSERT_FALSE(pixels.empty());
  EXPECT_EQ(*pixels.begin(), std::make_pair(300, 200));
}

// Text mode: the cell under the cursor with its attribute XOR 77h, foreground and background
// inverted; the other cells as they were.
TEST_F(CursorOverPicture, TextCellsColoursInverted) {
  // 'A' in yellow on blue (1Eh) at column 40, row 12, where a reset puts the cursor.
  const std::uint32_t cell = 0xB8000 + 2 * (12 * 80 + 40);
  VGA_GRAPHICS::platform::VIDEO_WRITE(cell, 'A');
  VGA_GRAPHICS::platform::VIDEO_WRITE(cell + 1, 0x1E);
  static_cast<void>(int33(0x0000));
  static_cast<void>(int33(0x0001));
  const pc::Frame under = picture();
  const pc::Frame over = shown();
  ASSERT_EQ(under.width, 720);
  int glyph = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 720; ++x) {
      const bool inside = x / 9 == 40 && y / 16 == 12;
      const std::uint32_t was = at(under, x, y);
      const std::uint32_t now = at(over, x, y);
      if (!inside) {
        ASSERT_EQ(now, was) << x << ", " << y;
        continue;
      }
      // 69h: light blue on brown (colour 6 through the text palette's 14h).
      ASSERT_TRUE(was == YELLOW || was == BLUE) << x << ", " << y;
      EXPECT_EQ(now, was == YELLOW ? LIGHT_BLUE : BROWN);
      glyph += was == YELLOW;
    }
  }
  EXPECT_GT(glyph, 10) << "the glyph's pixels";
}

// ---- Scripted input at its points ---------------------------------------------------------------

class ScriptedMouse : public test::MachineTest {
 protected:
  pc::Input pointer(std::int32_t x, std::int32_t y, std::uint8_t buttons, std::uint64_t point) {
    return {pc::Input::Kind::pointer, 0, {x, y, buttons}, point};
  }
  pc::Input key(std::uint16_t word, std::uint64_t point) {
    return {pc::Input::Kind::key, word, {}, point};
  }
  // The number of the operation the next platform operation will be.
  std::uint64_t next() { return machine().operations() + 1; }
  bool key_waiting() {
    REGISTER_SET registers;
    registers.AX = 0x1100;
    REAL_MODE_INTERRUPT(0x16, registers);
    return (registers.FLAGS & VGA_GRAPHICS::platform::ZERO_FLAG) == 0;
  }
};

TEST_F(ScriptedMouse, AStateWithAPointFromThatOperationOn) {
  set_mode(0x12);
  static_cast<void>(int33(0x0000));
  const std::uint64_t point = next() + 2;  // the third call from here
  machine().script_input({pointer(5, 6, L, point)});
  EXPECT_EQ(int33(0x0003).CX, 320);
  EXPECT_EQ(int33(0x0003).CX, 320);
  ASSERT_EQ(next(), point);
  const REGISTER_SET out = int33(0x0003);
  EXPECT_EQ(out.BX, L);
  EXPECT_EQ(out.CX, 5);
  EXPECT_EQ(machine().scripted_input_left(), 0u);
}

TEST_F(ScriptedMouse, AStateWithoutAPointAtTheNextCallButAReset) {
  set_mode(0x12);
  machine().script_input({pointer(7, 8, 0, 0)});
  EXPECT_EQ(int33(0x0000).AX, 0xFFFF);
  EXPECT_EQ(machine().scripted_input_left(), 1u) << "a reset would forget it";
  const REGISTER_SET out = int33(0x0003);
  EXPECT_EQ(out.CX, 7);
  EXPECT_EQ(out.DX, 8);
}

TEST_F(ScriptedMouse, AClickPressesAtOneCallAndReleasesAtTheNext) {
  set_mode(0x12);
  static_cast<void>(int33(0x0000));
  machine().script_input({pointer(20, 30, L, 0), pointer(20, 30, 0, 0)});
  EXPECT_EQ(int33(0x0003).BX, L);
  EXPECT_EQ(int33(0x0003).BX, 0);
  const REGISTER_SET presses = int33(0x0005);
  EXPECT_EQ(presses.BX, 1);
  EXPECT_EQ(presses.CX, 20);
  EXPECT_EQ(presses.DX, 30);
  EXPECT_EQ(int33(0x0006).BX, 1);
}

TEST_F(ScriptedMouse, InputWaitsForTheInputBeforeIt) {
  set_mode(0x12);
  static_cast<void>(int33(0x0000));
  machine().script_input({pointer(1, 2, 0, 0), key(0x1E61, 0)});
  EXPECT_FALSE(key_waiting()) << "the key comes after the pointer's state";
  EXPECT_FALSE(key_waiting());
  static_cast<void>(int33(0x0003));
  EXPECT_TRUE(key_waiting());
}

TEST_F(ScriptedMouse, WithoutADriverStatesAreDroppedAndTheKeysAfterThemCome) {
  rebuild({pc::Adapter::vga, 16384, 0x03, 0});
  machine().script_input({pointer(1, 2, L, 0), pointer(1, 2, 0, 50), key(0x1E61, 0)});
  EXPECT_TRUE(key_waiting());
  EXPECT_EQ(machine().scripted_input_left(), 0u);
}

TEST_F(ScriptedMouse, AKeyWithAPointFromThatOperationOn) {
  const std::uint64_t point = next() + 3;
  machine().script_input({key(0x1E61, point)});
  EXPECT_FALSE(key_waiting());
  EXPECT_FALSE(key_waiting());
  EXPECT_FALSE(key_waiting());
  ASSERT_EQ(next(), point);
  EXPECT_TRUE(key_waiting());
}

// Nothing can reach a later point while the program waits: it gets its key at once.
TEST_F(ScriptedMouse, AWaitTakesTheNextKeyWhateverItsPoint) {
  machine().script_input({pointer(1, 2, 0, 1'000'000), key(0x1E61, 2'000'000)});
  REGISTER_SET registers;  // INT 16h AH=00h
  REAL_MODE_INTERRUPT(0x16, registers);
  EXPECT_EQ(registers.AX, 0x1E61);
  EXPECT_EQ(machine().scripted_input_left(), 0u);
}

// Headless, a program that only polls the mouse once the script is done is stopped; a state
// still to come keeps it going until it has come.
TEST_F(ScriptedMouse, PollingTheMouseForNothingStops) {
  set_mode(0x12);
  static_cast<void>(int33(0x0000));
  const std::uint64_t point = next() + 100'000;
  machine().script_input({pointer(9, 9, 0, point)});
  try {
    for (;;) static_cast<void>(int33(0x0003));
  } catch (const pc::Stop& stop) {
    EXPECT_EQ(stop.reason, pc::StopReason::polling_mouse_without_input);
  }
  EXPECT_GT(machine().operations(), point);
  EXPECT_EQ(machine().scripted_input_left(), 0u);
}

// A host's pointer states reach a driver the program has reset, seen from the next operation.
TEST_F(ScriptedMouse, AHostsStatesOnceTheProgramResetTheDriver) {
  set_mode(0x12);
  machine().point({5, 5, L});  // not reset yet: dropped
  static_cast<void>(int33(0x0000));
  EXPECT_EQ(int33(0x0003).BX, 0);
  machine().point({6, 7, L});
  const REGISTER_SET out = int33(0x0005);
  EXPECT_EQ(out.BX, 1);
  EXPECT_EQ(out.CX, 6);
}

}  // namespace
