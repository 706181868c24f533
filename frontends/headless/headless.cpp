#include "frontends/headless/headless.hpp"

#include "frontends/run/run.hpp"

namespace frontend {

void HeadlessHost::wait_for_keystroke(pc::Pc&) {
  throw pc::Halt{exit_status::out_of_keys,
                 "the program waits for a keystroke and VGA_KEYS has none left"};
}

}  // namespace frontend
