#include "run/pace.hpp"

#include <thread>
#include <utility>

namespace frontend {
namespace {

PacedHost::Sleep default_sleep(pc::Host& inner) {
  if (auto* waits = dynamic_cast<PaceWaits*>(&inner)) {
    return [waits](PacedHost::Clock::time_point until) { waits->wait_until(until); };
  }
  return [](PacedHost::Clock::time_point until) { std::this_thread::sleep_until(until); };
}

}  // namespace

PacedHost::PacedHost(pc::Host& inner, std::uint64_t operations_per_second, Now now, Sleep sleep)
    : inner_(inner),
      rate_(operations_per_second),
      now_(now ? std::move(now) : Now{[] { return Clock::now(); }}),
      sleep_(sleep ? std::move(sleep) : default_sleep(inner)) {
  restart();
}

void PacedHost::restart() {
  origin_ = now_();
  operations_ = 0;
}

void PacedHost::tick(pc::Pc& pc) {
  operations_ += pc::Pc::TICK_INTERVAL;
  // Due at operations / rate seconds after the origin, in whole nanoseconds: exact for any rate
  // and any run shorter than about 584 years.
  const auto due =
      origin_ +
      std::chrono::nanoseconds(static_cast<std::int64_t>(
          operations_ / rate_ * 1'000'000'000 + operations_ % rate_ * 1'000'000'000 / rate_));
  // A wait that ends early lets the wrapped host act (end the run for a closed window), then goes
  // on to the time due.
  while (now_() < due) {
    sleep_(due);
    if (now_() < due) inner_.tick(pc);
  }
  inner_.tick(pc);
}

bool PacedHost::wait_for_keystroke(pc::Pc& pc) {
  const bool result = inner_.wait_for_keystroke(pc);
  restart();
  return result;
}

void PacedHost::idle(pc::Pc& pc) {
  inner_.idle(pc);
  restart();
}

}  // namespace frontend
