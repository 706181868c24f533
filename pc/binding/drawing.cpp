// The library's drawing compiled for the PC: every drawing operation's code with the PC's own
// operations, its runs and its adapter's register and memory paths in view, so that the compiler
// makes them direct calls and takes them into the drawing loops. The library reaches these
// entries through the binding every Pc is made with, and only for a machine that is a Pc.
#include "binding.hpp"
#include "pc/pc.hpp"

namespace pc {
namespace {

constexpr VGA_GRAPHICS::platform::Binding pc_binding = VGA_GRAPHICS::detail::binding_for<Pc>();

}  // namespace

const VGA_GRAPHICS::platform::Binding& binding() noexcept { return pc_binding; }

}  // namespace pc
