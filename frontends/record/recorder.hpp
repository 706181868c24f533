// VGA_RECORD: the screen as shown, as an animation in the run's modelled time.
//
// The recorder stands between the machine and the host the run shows it in. A picture is taken
// every tenth of a second of modelled time: platform operations divided by the pace (VGA_PACE's
// number, or MAX_PACE_RATE when it is max), but never more often than every Pc::TICK_INTERVAL
// operations, the host's ticks; and before each keystroke read and at the end. Time is counted in
// operations only, so the same run gives the same animation in the window, headless and on any
// host; the picture shown while the program waits for a key stays up a fixed KEY_HOLD, however
// long the wait.
//
// A picture is the adapter's LivePicture brought up to date, which draws again only the rows whose
// memory changed; Pictures::whole renders every picture whole instead, the slow way to the same
// file, for the tests to hold the two together.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/pc.hpp"
#include "record/animation.hpp"

namespace frontend {

class Recorder final : public pc::Host {
 public:
  // The modelled pace when VGA_PACE is max: a PC of the viewer's day.
  static constexpr std::uint64_t MAX_PACE_RATE = 300'000;
  static constexpr Animation::Centiseconds KEY_HOLD = 200;
  static constexpr std::uint64_t FRAMES_PER_SECOND = 10;

  enum class Pictures { changed_rows, whole };

  // `pace`: VGA_PACE's operations a second; nullopt for max. The GIF's bytes go to `output` as
  // they are made, or with nullptr into memory, for finish() to return.
  Recorder(pc::Host& inner, std::optional<std::uint32_t> pace, GifOutput* output = nullptr,
           Pictures pictures = Pictures::changed_rows);

  // The picture the run starts with.
  void start(pc::Pc& pc);
  // Before a keystroke is read.
  void key_read(pc::Pc& pc);
  // The run has ended: the animation is completed in its output; without one, the GIF file's
  // bytes. Throws std::runtime_error with the reason when it could not be made.
  std::vector<std::uint8_t> finish(pc::Pc& pc);

  bool wait_for_keystroke(pc::Pc& pc) override { return inner_.wait_for_keystroke(pc); }
  void idle(pc::Pc& pc) override { inner_.idle(pc); }
  void tick(pc::Pc& pc) override;
  std::optional<std::chrono::nanoseconds> real_time() override { return inner_.real_time(); }

 private:
  enum class Moment { start, tick, key_read, end };
  void capture(pc::Pc& pc, Moment moment);

  pc::Host& inner_;
  std::uint64_t rate_;      // operations a second of modelled time
  std::uint64_t interval_;  // operations between two pictures
  std::uint64_t next_ = 0;  // the operation count the next picture is due at
  std::uint64_t keys_ = 0;  // keystroke reads so far
  Pictures pictures_;
  pc::LivePicture picture_;
  pc::Frame whole_;            // Pictures::whole: the picture rendered
  pc::Frame shown_;            // the live picture with the mouse cursor over it
  bool cursor_shown_ = false;  // in the picture added last
  GifBytes bytes_;             // without an output
  Animation animation_;
  std::string failure_;  // why the animation cannot be made, once it cannot
};

}  // namespace frontend
