// The names of the library's literals: every COLOR and PUT_MODE literal, through to_string and
// through a stream, the values that name no literal, and the screen buffer's type name.
#include <gtest/gtest.h>

#include <sstream>
#include <utility>

#include "vga_graphics/vga_graphics.hpp"

namespace {

using namespace VGA_GRAPHICS;

// `literal` is called `name` by to_string and on a stream.
template <typename Literal>
void expect_name(Literal literal, const char* name) {
  EXPECT_EQ(to_string(literal), name);
  std::ostringstream out;
  out << literal;
  EXPECT_EQ(out.str(), name);
}

TEST(LiteralNames, EveryColorAndPutModeHasItsLiteralsName) {
  const std::pair<COLOR, const char*> colours[] = {
      {COLOR::BLACK, "BLACK"},
      {COLOR::BLUE, "BLUE"},
      {COLOR::GREEN, "GREEN"},
      {COLOR::CYAN, "CYAN"},
      {COLOR::RED, "RED"},
      {COLOR::MAGENTA, "MAGENTA"},
      {COLOR::BROWN, "BROWN"},
      {COLOR::LIGHT_GRAY, "LIGHT_GRAY"},
      {COLOR::DARK_GRAY, "DARK_GRAY"},
      {COLOR::LIGHT_BLUE, "LIGHT_BLUE"},
      {COLOR::LIGHT_GREEN, "LIGHT_GREEN"},
      {COLOR::LIGHT_CYAN, "LIGHT_CYAN"},
      {COLOR::LIGHT_RED, "LIGHT_RED"},
      {COLOR::LIGHT_MAGENTA, "LIGHT_MAGENTA"},
      {COLOR::YELLOW, "YELLOW"},
      {COLOR::WHITE, "WHITE"},
      {COLOR::BORDER, "BORDER"},
  };
  for (const auto& [colour, name] : colours) expect_name(colour, name);
  const std::pair<PUT_MODE, const char*> modes[] = {
      {PUT_MODE::PUT_FORCE, "PUT_FORCE"},
      {PUT_MODE::PUT_AND, "PUT_AND"},
      {PUT_MODE::PUT_OR, "PUT_OR"},
      {PUT_MODE::PUT_XOR, "PUT_XOR"},
  };
  for (const auto& [mode, name] : modes) expect_name(mode, name);
  // Values that are no literal have no name.
  EXPECT_EQ(to_string(static_cast<COLOR>(17)), "");
  EXPECT_EQ(to_string(static_cast<PUT_MODE>(1)), "");
  EXPECT_EQ(to_string(static_cast<PUT_MODE>(0x20)), "");

  EXPECT_EQ(SCREEN_BUFFER::type_name, "VGA_GRAPHICS.SCREEN_BUFFER");
}

}  // namespace
