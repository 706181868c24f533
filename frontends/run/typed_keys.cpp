#include "run/typed_keys.hpp"

#include "pc/pc.hpp"

namespace frontend {

bool TypedKeys::deliver(pc::Pc& pc) {
  if (shift_flags) {
    pc.set_shift_flags(*shift_flags);
    shift_flags.reset();
  }
  for (const std::uint16_t word : keystrokes) static_cast<void>(pc.type_key(word));
  keystrokes.clear();
  const bool pointed = !pointer.empty();
  if (pointed) delivered_buttons_ = pointer.back().buttons;
  for (const pc::Pointer& state : pointer) pc.point(state);
  pointer.clear();
  return pointed;
}

}  // namespace frontend
