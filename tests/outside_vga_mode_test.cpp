// Every operation that needs VGA mode, called outside it: before INIT_VGA and after CLOSE_VGA it
// raises NOT_IN_VGA_ERROR before it touches the machine, whatever its arguments, and leaves the
// palette and the screen buffer it was handed as they were. Creating and releasing those touches
// nothing either.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/machine_fixture.hpp"
#include "support/screen.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace {

using namespace VGA_GRAPHICS;
using test::MAX_INT32;
using test::MIN_INT32;

// What an operation may be handed: a palette, an empty buffer and one whose storage was moved.
struct Arguments {
  PALETTE palette = DEFAULT_PALETTE;
  SCREEN_BUFFER buffer{12, 2};
  SCREEN_BUFFER moved_from{8, 8};
  SCREEN_BUFFER kept{std::move(moved_from)};
};

struct Operation {
  const char* name;
  std::function<void(Arguments&)> call;
};

void PrintTo(const Operation& operation, std::ostream* out) { *out << operation.name; }

// The arguments include ones the operation would refuse in VGA mode (off the screen, an empty
// buffer, a point of a circle of radius 0): the mode is tested first.
const std::vector<Operation> OPERATIONS = {
    {"close_vga", [](Arguments&) { CLOSE_VGA(); }},
    {"clear_screen", [](Arguments&) { CLEAR_SCREEN(COLOR::WHITE); }},
    {"put_pixel", [](Arguments&) { PUT_PIXEL(13, 2, COLOR::WHITE); }},
    {"put_pixel_off_screen", [](Arguments&) { PUT_PIXEL(-1, 480, COLOR::WHITE); }},
    {"get_pixel", [](Arguments&) { GET_PIXEL(13, 2); }},
    {"get_pixel_off_screen", [](Arguments&) { GET_PIXEL(MAX_INT32, MIN_INT32); }},
    {"vertical_line", [](Arguments&) { DRAW_VERTICAL_LINE(5, 1, 9, COLOR::WHITE); }},
    {"vertical_line_of_one_pixel", [](Arguments&) { DRAW_VERTICAL_LINE(5, 1, 1, COLOR::WHITE); }},
    {"vertical_line_off_screen",
     [](Arguments&) { DRAW_VERTICAL_LINE(MIN_INT32, 0, MAX_INT32, COLOR::RED); }},
    {"horizontal_line", [](Arguments&) { DRAW_HORIZONTAL_LINE(3, 20, 7, COLOR::WHITE); }},
    {"horizontal_line_off_screen",
     [](Arguments&) { DRAW_HORIZONTAL_LINE(-1, 700, 7, COLOR::RED); }},
    {"line", [](Arguments&) { DRAW_LINE(0, 0, 5, 2, COLOR::WHITE); }},
    {"line_of_one_point", [](Arguments&) { DRAW_LINE(3, 3, 3, 3, COLOR::WHITE); }},
    {"line_off_screen",
     [](Arguments&) { DRAW_LINE(MIN_INT32, MIN_INT32, MAX_INT32, 0, COLOR::RED); }},
    {"box", [](Arguments&) { FILL_BOX(3, 10, 20, 12, COLOR::WHITE); }},
    {"box_of_one_pixel", [](Arguments&) { FILL_BOX(4, 4, 4, 4, COLOR::WHITE); }},
    {"box_of_one_column", [](Arguments&) { FILL_BOX(5, 5, 5, 9, COLOR::WHITE); }},
    {"box_off_screen",
     [](Arguments&) { FILL_BOX(MIN_INT32, MIN_INT32, MAX_INT32, MAX_INT32, COLOR::RED); }},
    {"circle", [](Arguments&) { DRAW_CIRCLE(100, 100, 5, COLOR::WHITE); }},
    {"circle_of_radius_0", [](Arguments&) { DRAW_CIRCLE(100, 100, 0, COLOR::WHITE); }},
    {"circle_off_screen",
     [](Arguments&) { DRAW_CIRCLE(MIN_INT32, MAX_INT32, MIN_INT32, COLOR::WHITE); }},
    {"text",
     [](Arguments&) { PUT_TEXT(200, 464, COLOR::WHITE, "Press <Enter> to return to DOS"); }},
    {"text_off_screen",
     [](Arguments&) { PUT_TEXT(-1, 464, COLOR::WHITE, "Press <Enter> to return to DOS"); }},
    {"get_palette", [](Arguments&) { GET_PALETTE(); }},
    {"set_palette", [](Arguments& a) { SET_PALETTE(a.palette); }},
    {"set_palette_entry", [](Arguments& a) { SET_PALETTE_ENTRY(a.palette, COLOR::RED, 0x3F); }},
    {"get_palette_entry", [](Arguments& a) { GET_PALETTE_ENTRY(a.palette, COLOR::RED); }},
    {"get_screen", [](Arguments& a) { GET_SCREEN(a.buffer, 5, 10); }},
    {"get_screen_off_screen", [](Arguments& a) { GET_SCREEN(a.buffer, 639, -1); }},
    {"get_screen_into_a_moved_from_buffer",
     // NOLINTNEXTLINE(bugprone-use-after-move): the empty state is the point
     [](Arguments& a) { GET_SCREEN(a.moved_from, 0, 0); }},
    {"put_screen_force", [](Arguments& a) { PUT_SCREEN(a.buffer, 5, 10, PUT_MODE::PUT_FORCE); }},
    {"put_screen_and", [](Arguments& a) { PUT_SCREEN(a.buffer, 5, 10, PUT_MODE::PUT_AND); }},
    {"put_screen_or", [](Arguments& a) { PUT_SCREEN(a.buffer, 5, 10, PUT_MODE::PUT_OR); }},
    {"put_screen_xor", [](Arguments& a) { PUT_SCREEN(a.buffer, 5, 10, PUT_MODE::PUT_XOR); }},
    {"put_screen_off_screen",
     [](Arguments& a) { PUT_SCREEN(a.buffer, 639, -1, PUT_MODE::PUT_OR); }},
};

// An operation, and whether VGA mode was entered and left before it.
using Call = std::tuple<Operation, bool>;

class OutsideVgaMode : public test::MachineTest, public ::testing::WithParamInterface<Call> {};

TEST_P(OutsideVgaMode, RaisesNotInVgaErrorBeforeTouchingTheMachine) {
  const auto& [operation, after_close] = GetParam();
  if (after_close) {
    INIT_VGA();
    CLOSE_VGA();
  }
  start_trace();
  {
    Arguments arguments;
    try {
      operation.call(arguments);
      ADD_FAILURE() << "ran";
    } catch (const NOT_IN_VGA_ERROR& error) {
      EXPECT_STREQ(error.what(), "VGA_GRAPHICS.NOT_IN_VGA_ERROR");
    }
    EXPECT_EQ(arguments.palette, DEFAULT_PALETTE);
    EXPECT_EQ(std::count(arguments.buffer.bytes().begin(), arguments.buffer.bytes().end(), 0), 16);
  }
  EXPECT_TRUE(traced().empty());
}

INSTANTIATE_TEST_SUITE_P(Operations, OutsideVgaMode,
                         ::testing::Combine(::testing::ValuesIn(OPERATIONS), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<Call>& param_info) {
                           return std::string(std::get<0>(param_info.param).name) +
                                  (std::get<1>(param_info.param) ? "_after_close_vga"
                                                                 : "_from_start");
                         });

}  // namespace
