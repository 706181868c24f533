// VGA_PACE: holds the program to a number of platform operations per second of real time, so
// that the picture grows as fast as it did on a PC of its day.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "pc/pc.hpp"

namespace frontend {

// A host that can cut the pacer's waits short: wait_until() returns at `until`, or earlier as
// soon as the host has something for the program's thread (the window was closed), so that a
// closed window takes effect at once at any pace.
class PaceWaits {
 public:
  virtual void wait_until(std::chrono::steady_clock::time_point until) = 0;

 protected:
  ~PaceWaits() = default;
};

// Wraps the host the run shows the machine in. The model calls tick() every Pc::TICK_INTERVAL
// platform operations; each call is that many operations done, and the pacer sleeps until the
// real time they are due at: through the wrapped host's PaceWaits where it has them, after each
// early end of which it passes the wrapped host a tick to act on. Time spent waiting for a
// keystroke does not count: after a wait the pacer starts afresh, so a program never makes up for
// it with a burst.
class PacedHost final : public pc::Host {
 public:
  using Clock = std::chrono::steady_clock;
  using Sleep = std::function<void(Clock::time_point until)>;
  using Now = std::function<Clock::time_point()>;

  // `operations_per_second` > 0. `now` and `sleep` default to the steady clock and the wrapped
  // host's PaceWaits, or std::this_thread::sleep_until for a host without them. A `sleep` may
  // return early.
  PacedHost(pc::Host& inner, std::uint64_t operations_per_second, Now now = {}, Sleep sleep = {});

  bool wait_for_keystroke(pc::Pc& pc) override;
  void tick(pc::Pc& pc) override;
  // The wrapped host's rest, which does not count either.
  void idle(pc::Pc& pc) override;
  std::optional<std::chrono::nanoseconds> real_time() override { return inner_.real_time(); }

 private:
  void restart();

  pc::Host& inner_;
  std::uint64_t rate_;
  Now now_;
  Sleep sleep_;
  Clock::time_point origin_;
  std::uint64_t operations_ = 0;  // since origin_
};

}  // namespace frontend
