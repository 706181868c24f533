// The library's drawing operations as a binding: a table of entry points, one per operation, each
// taking the machine to draw on. The library's own binding draws on any machine through its
// virtual operations; binding_for<M>() compiles the drawing for machine class M, whose library
// passes it to the machine's constructor.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "circles.hpp"
#include "lines.hpp"
#include "pixels.hpp"
#include "screen_buffers.hpp"
#include "text.hpp"
#include "vga_graphics/platform.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace VGA_GRAPHICS::platform {

struct Binding {
  using Machine = platform::Machine;
  template <class Byte>
  using Stored = VGA_GRAPHICS::detail::Stored<Byte>;
  void (*clear_screen)(Machine&, COLOR);
  void (*put_pixel)(Machine&, std::int32_t x, std::int32_t y, COLOR);
  COLOR (*get_pixel)(Machine&, std::int32_t x, std::int32_t y);
  void (*put_text)(Machine&, std::int32_t x, std::int32_t y, COLOR, std::string_view);
  void (*draw_vertical_line)(Machine&, std::int32_t x, std::int32_t y1, std::int32_t y2, COLOR);
  void (*draw_horizontal_line)(Machine&, std::int32_t x1, std::int32_t x2, std::int32_t y, COLOR);
  void (*draw_line)(Machine&, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                    COLOR);
  void (*fill_box)(Machine&, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                   COLOR);
  void (*draw_circle)(Machine&, std::int32_t cx, std::int32_t cy, std::int32_t r, COLOR);
  void (*get_screen)(Machine&, const Stored<std::uint8_t>&, std::int32_t x, std::int32_t y);
  void (*put_screen)(Machine&, const Stored<const std::uint8_t>&, std::int32_t x, std::int32_t y,
                     PUT_MODE);
};

}  // namespace VGA_GRAPHICS::platform

namespace VGA_GRAPHICS::detail {

// The library's own binding: every machine, through its virtual operations (binding.cpp).
extern const platform::Binding LIBRARY_BINDING;

// An entry of machine class M's binding: the family drawn on the machine as an M when it is
// exactly one, else the library's own entry.
template <class M, auto entry, auto family, class R, class... A>
R on_class(platform::Machine& machine, A... arguments) {
  if (M* own = platform::exactly<M>(machine)) [[likely]]
    return family(*own, arguments...);
  return (LIBRARY_BINDING.*entry)(machine, arguments...);
}

// The binding that draws on machine class M: by direct calls for a machine class of its own,
// through the virtual operations for platform::Machine.
template <class M>
constexpr platform::Binding binding_for() {
  using B = platform::Binding;
  if constexpr (std::is_same_v<M, platform::Machine>) {
    return {&clear_screen<M>, &put_pixel<M>,          &get_pixel<M>,
            &put_text<M>,     &draw_vertical_line<M>, &draw_horizontal_line<M>,
            &draw_line<M>,    &fill_box<M>,           &draw_circle<M>,
            &get_screen<M>,   &put_screen<M>};
  } else {
    return {&on_class<M, &B::clear_screen, &clear_screen<M>>,
            &on_class<M, &B::put_pixel, &put_pixel<M>>,
            &on_class<M, &B::get_pixel, &get_pixel<M>>,
            &on_class<M, &B::put_text, &put_text<M>>,
            &on_class<M, &B::draw_vertical_line, &draw_vertical_line<M>>,
            &on_class<M, &B::draw_horizontal_line, &draw_horizontal_line<M>>,
            &on_class<M, &B::draw_line, &draw_line<M>>,
            &on_class<M, &B::fill_box, &fill_box<M>>,
            &on_class<M, &B::draw_circle, &draw_circle<M>>,
            &on_class<M, &B::get_screen, &get_screen<M>>,
            &on_class<M, &B::put_screen, &put_screen<M>>};
  }
}

// The public drawing operation `entry` on the attached machine: its own binding where it has one,
// else the library's.
template <auto entry, class... A>
inline decltype(auto) on_attached(A... arguments) {
  platform::Machine& machine = platform::attached();
  const platform::Binding* own = machine.binding();
  return ((own != nullptr ? *own : LIBRARY_BINDING).*entry)(machine, arguments...);
}

}  // namespace VGA_GRAPHICS::detail
