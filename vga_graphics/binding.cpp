// The library's own binding: its drawing compiled for any machine, reached through the machine's
// virtual operations.
#include "binding.hpp"

namespace VGA_GRAPHICS::detail {

const platform::Binding LIBRARY_BINDING = binding_for<platform::Machine>();

}  // namespace VGA_GRAPHICS::detail
