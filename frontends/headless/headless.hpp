// The headless front end: no window; a run that waits for a keystroke that no script provides
// ends instead of waiting for ever.
#pragma once

#include "pc/pc.hpp"

namespace frontend {

class HeadlessHost final : public pc::Host {
 public:
  void wait_for_keystroke(pc::Pc& pc) override;
};

}  // namespace frontend
