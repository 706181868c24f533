#include "run/typed_keys.hpp"

#include <utility>

#include "pc/pc.hpp"
#include "run/keys.hpp"

namespace frontend {

void TypedKeys::deliver(pc::Pc& pc) {
  if (shift_flags) {
    pc.set_shift_flags(*shift_flags);
    shift_flags.reset();
  }
  for (const std::uint16_t word : keystrokes) static_cast<void>(pc.type_key(word));
  keystrokes.clear();
}

void report_keys_taken(pc::Pc& pc, std::function<void(const std::string& name)> report) {
  pc.on_key_taken([report = std::move(report)](std::uint16_t word) { report(key_name_of(word)); });
}

}  // namespace frontend
