// The headless front end: no window. A run that waits for a keystroke that no script provides ends
// instead of waiting for ever.
#pragma once

#include "pc/pc.hpp"

namespace frontend {

class HeadlessHost final : public pc::Host {
 public:
  bool wait_for_keystroke(pc::Pc&) override { return false; }
};

}  // namespace frontend
