// The mouse operations on the modelled PC: the INT 33h call each makes, what it returns, and that
// they work in and out of VGA mode without touching the adapter.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "library_state.hpp"
#include "pc/pc.hpp"
#include "support/machine_fixture.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace {

using namespace VGA_GRAPHICS;

// An INT 33h call as the trace shows it: the registers given and those returned.
std::string int33_line(const char* given, const char* returned) {
  return std::string("int 33 ") + given + " BP=0000 ES=0000 -> " + returned +
         " BP=0000 ES=0000 FLAGS=0000";
}

class MouseTest : public test::MachineTest {};

// Each operation is one call with AX (and BX) set as the driver documents, its result the
// registers the driver returns.
TEST_F(MouseTest, EachOperationIsOneDriverCall) {
  struct Case {
    const char* name;
    std::function<void()> operation;
    const char* line;
  };
  INIT_VGA();  // mode 12h: positions are the screen's pixels
  MOUSE_STATE state;
  MOUSE_CLICKS clicks;
  std::uint32_t buttons = 0;
  const Case cases[] = {
      {"RESET_MOUSE", [&] { buttons = RESET_MOUSE(); },
       "AX=0000 BX=0000 CX=0000 DX=0000|AX=FFFF BX=0002 CX=0000 DX=0000"},
      {"SHOW_MOUSE", [] { SHOW_MOUSE(); },
       "AX=0001 BX=0000 CX=0000 DX=0000|AX=0001 BX=0000 CX=0000 DX=0000"},
      {"HIDE_MOUSE", [] { HIDE_MOUSE(); },
       "AX=0002 BX=0000 CX=0000 DX=0000|AX=0002 BX=0000 CX=0000 DX=0000"},
      {"GET_MOUSE_STATE", [&] { state = GET_MOUSE_STATE(); },
       "AX=0003 BX=0000 CX=0000 DX=0000|AX=0003 BX=0001 CX=0064 DX=0032"},
      {"GET_MOUSE_PRESS", [&] { clicks = GET_MOUSE_PRESS(MOUSE_BUTTON::LEFT); },
       "AX=0005 BX=0000 CX=0000 DX=0000|AX=0001 BX=0001 CX=0064 DX=0032"},
      {"GET_MOUSE_RELEASE", [&] { clicks = GET_MOUSE_RELEASE(MOUSE_BUTTON::RIGHT); },
       "AX=0006 BX=0001 CX=0000 DX=0000|AX=0001 BX=0000 CX=0000 DX=0000"},
      {"GET_MOUSE_PRESS middle", [&] { clicks = GET_MOUSE_PRESS(MOUSE_BUTTON::MIDDLE); },
       "AX=0005 BX=0002 CX=0000 DX=0000|AX=0001 BX=0000 CX=0000 DX=0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "GET_MOUSE_STATE") {
      machine().point({100, 50, pc::BUTTON_LEFT});  // the left button down at (100, 50)
    }
    start_trace();
    c.operation();
    ASSERT_EQ(traced().size(), 1u);
    const std::string line = c.line;
    const std::size_t bar = line.find('|');
    EXPECT_EQ(traced()[0], int33_line(line.substr(0, bar).c_str(), line.substr(bar + 1).c_str()));
  }
  EXPECT_EQ(buttons, 2u);
  EXPECT_EQ(state, (MOUSE_STATE{1, 100, 50}));
  EXPECT_EQ(clicks, (MOUSE_CLICKS{0, 0, 0, 1}));
}

TEST_F(MouseTest, PressesAndReleasesWithTheirPositions) {
  INIT_VGA();
  ASSERT_EQ(RESET_MOUSE(), 2u);
  machine().point({10, 20, pc::BUTTON_LEFT | pc::BUTTON_RIGHT});
  EXPECT_EQ(GET_MOUSE_STATE(), (MOUSE_STATE{3, 10, 20}));
  machine().point({30, 40, pc::BUTTON_RIGHT});
  EXPECT_EQ(GET_MOUSE_PRESS(MOUSE_BUTTON::LEFT), (MOUSE_CLICKS{1, 10, 20, 2}));
  EXPECT_EQ(GET_MOUSE_RELEASE(MOUSE_BUTTON::LEFT), (MOUSE_CLICKS{1, 30, 40, 2}));
  EXPECT_EQ(GET_MOUSE_PRESS(MOUSE_BUTTON::LEFT), (MOUSE_CLICKS{0, 10, 20, 2})) << "counted once";
  EXPECT_EQ(GET_MOUSE_PRESS(MOUSE_BUTTON::RIGHT), (MOUSE_CLICKS{1, 10, 20, 2}));
}

// Coordinates are signed: a position set left of the screen's edge reads back negative.
TEST_F(MouseTest, PositionsAreSigned) {
  ASSERT_EQ(RESET_MOUSE(), 2u);
  platform::REGISTER_SET registers;
  registers.AX = 0x0007;  // horizontal limits -16 to 100
  registers.CX = static_cast<std::uint16_t>(-16);
  registers.DX = 100;
  platform::REAL_MODE_INTERRUPT(0x33, registers);
  registers = {};
  registers.AX = 0x0004;
  registers.CX = static_cast<std::uint16_t>(-16);
  platform::REAL_MODE_INTERRUPT(0x33, registers);
  EXPECT_EQ(GET_MOUSE_STATE().x, -16);
}

TEST_F(MouseTest, ThreeButtonsAndNoDriver) {
  rebuild({pc::Adapter::vga, 16384, 0x03, 3});
  EXPECT_EQ(RESET_MOUSE(), 3u);
  machine().point({0, 0, pc::BUTTON_MIDDLE});
  EXPECT_EQ(GET_MOUSE_PRESS(MOUSE_BUTTON::MIDDLE).count, 1u);

  rebuild({pc::Adapter::vga, 16384, 0x03, 0});
  EXPECT_EQ(RESET_MOUSE(), 0u);
  SHOW_MOUSE();
  // The registers come back as they were given.
  EXPECT_EQ(GET_MOUSE_STATE(), (MOUSE_STATE{0, 0, 0}));
  EXPECT_EQ(GET_MOUSE_PRESS(MOUSE_BUTTON::RIGHT), (MOUSE_CLICKS{1, 0, 0, 5}));
}

TEST_F(MouseTest, WorksInAndOutOfVgaModeWithoutTouchingTheAdapter) {
  struct Stage {
    const char* name;
    std::function<void()> enter;
    MOUSE_STATE centre;
  };
  const Stage stages[] = {
      {"before INIT_VGA", [] {}, {0, 320, 96}},
      {"in VGA mode", [] { INIT_VGA(); }, {0, 320, 240}},
      {"after CLOSE_VGA", [] { CLOSE_VGA(); }, {0, 320, 96}},
  };
  for (const Stage& stage : stages) {
    SCOPED_TRACE(stage.name);
    stage.enter();
    const bool active = VGA_GRAPHICS::detail::VGA_ACTIVE;
    start_trace();
    EXPECT_EQ(RESET_MOUSE(), 2u);
    SHOW_MOUSE();
    EXPECT_EQ(GET_MOUSE_STATE(), stage.centre);
    static_cast<void>(GET_MOUSE_PRESS(MOUSE_BUTTON::LEFT));
    static_cast<void>(GET_MOUSE_RELEASE(MOUSE_BUTTON::LEFT));
    HIDE_MOUSE();
    ASSERT_EQ(traced().size(), 6u);
    for (const std::string& line : traced()) EXPECT_EQ(line.rfind("int 33 ", 0), 0u) << line;
    EXPECT_EQ(VGA_GRAPHICS::detail::VGA_ACTIVE, active);
    stop_trace();
  }
}

}  // namespace
