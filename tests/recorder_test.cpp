// VGA_RECORD's recorder on the modelled PC: when it takes a picture, how long each stays up, and
// that the GIF it makes shows exactly the pictures the adapter showed, decoded with giflib.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "headless/headless.hpp"
#include "pc/pc.hpp"
#include "record/recorder.hpp"
#include "support/gif_frames.hpp"

namespace {

namespace fs = std::filesystem;

// The host under the recorder: renders the adapter at every tick, as the recorder saw it.
class Witness final : public pc::Host {
 public:
  bool wait_for_keystroke(pc::Pc&) override { return false; }
  void tick(pc::Pc& pc) override { see(pc); }
  void see(pc::Pc& pc) {
    pictures.emplace_back();
    pc.vga().render(pictures.back());
  }
  std::vector<pc::Frame> pictures;  // in order
};

// A machine recorded from power-on, drawn on with video writes that change the picture at every
// one: each pass over the screen's 38 400 bytes in mode 12h writes FFh, the next 00h.
class Recording {
 public:
  explicit Recording(std::optional<std::uint32_t> pace) : recorder_(witness_, pace) {
    machine_.set_host(&recorder_);
  }

  void start() {
    started_ = machine_.operations();
    recorder_.start(machine_);
    witness_.see(machine_);
  }
  void set_mode(std::uint16_t mode) {
    VGA_GRAPHICS::platform::REGISTER_SET registers;
    registers.AX = mode;
    machine_.real_mode_interrupt(0x10, registers);
  }
  void draw(std::uint64_t writes) {
    for (std::uint64_t i = 0; i < writes; ++i, ++written_) {
      machine_.video_write(0xA0000u + static_cast<std::uint32_t>(written_ % 38400),
                           (written_ / 38400) % 2 == 0 ? 0xFF : 0x00);
    }
  }
  void key_read() {
    recorder_.key_read(machine_);
    witness_.see(machine_);
  }
  // The modelled time from the start to now, in hundredths of a second at `rate`.
  int elapsed(std::uint64_t rate) const {
    return static_cast<int>(machine_.operations() * 100 / rate - started_ * 100 / rate);
  }
  std::uint64_t operations() const { return machine_.operations(); }

  // Ends the recording and decodes its file.
  test::Animation finish() {
    const std::vector<std::uint8_t> gif = recorder_.finish(machine_);
    witness_.see(machine_);
    const fs::path path =
        fs::temp_directory_path() / ("recorder_test." + std::to_string(::getpid()) + ".gif");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(gif.data()), static_cast<std::streamsize>(gif.size()));
    test::Animation animation = test::decode_gif(path);
    fs::remove(path);
    return animation;
  }
  const std::vector<pc::Frame>& seen() const { return witness_.pictures; }

 private:
  pc::Pc machine_;
  Witness witness_;
  frontend::Recorder recorder_;
  std::uint64_t written_ = 0;
  std::uint64_t started_ = 0;
};

int total_delay(const test::Animation& animation) {
  int total = 0;
  for (const auto& frame : animation.frames) total += frame.delay;
  return total;
}

// Every frame shows one of the pictures the adapter showed, in their order, at the top-left and
// black beyond; the last shows the last.
testing::AssertionResult shows_what_was_seen(const test::Animation& animation,
                                             const std::vector<pc::Frame>& seen) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < animation.frames.size(); ++i) {
    const pc::Frame& screen = animation.frames[i].screen;
    const auto matches = [&](const pc::Frame& picture) {
      return test::top_left(screen, picture.width, picture.height).pixels == picture.pixels &&
             test::black_outside(screen, picture.width, picture.height);
    };
    while (at < seen.size() && !matches(seen[at])) ++at;
    if (at == seen.size()) {
      return testing::AssertionFailure()
             << "frame " << i << " shows no picture seen after the last";
    }
  }
  if (animation.frames.empty()) return testing::AssertionFailure() << "no frame";
  const pc::Frame& last = seen.back();
  if (test::top_left(animation.frames.back().screen, last.width, last.height).pixels !=
      last.pixels) {
    return testing::AssertionFailure() << "the last frame is not the last picture";
  }
  return testing::AssertionSuccess();
}

// A picture every tenth of a second of modelled time (operations / pace), never more often than
// every tick; each up for the modelled time it stands for, the whole as long as the run.
TEST(Recorder, APictureEveryTenthOfASecondOfModelledTime) {
  const struct {
    std::optional<std::uint32_t> pace;
    std::uint64_t writes;
    std::uint64_t rate;      // operations a second the time is counted in
    std::uint64_t interval;  // operations between pictures
  } cases[] = {
      {std::nullopt, 400'000, 300'000, 30'000},  // max: a PC of the viewer's day
      {1'000'000, 600'000, 1'000'000, 100'000},
      {20'000, 40'000, 20'000, pc::Pc::TICK_INTERVAL},  // a tenth of a second is under a tick
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    Recording recording(c.pace);
    recording.set_mode(0x12);
    recording.start();
    recording.draw(c.writes);
    const std::uint64_t operations = recording.operations();
    const int elapsed = recording.elapsed(c.rate);
    const test::Animation animation = recording.finish();
    EXPECT_TRUE(shows_what_was_seen(animation, recording.seen()));
    EXPECT_EQ(total_delay(animation), elapsed);
    // The start, a picture a step, the end.
    const auto steps = static_cast<std::size_t>(operations / c.interval);
    EXPECT_GE(animation.frames.size(), steps);
    EXPECT_LE(animation.frames.size(), steps + 2);
    const auto longest = static_cast<int>((c.interval + pc::Pc::TICK_INTERVAL) * 100 / c.rate + 1);
    for (std::size_t i = 0; i + 1 < animation.frames.size(); ++i) {
      EXPECT_GE(animation.frames[i].delay, 2) << "frame " << i;
      EXPECT_LE(animation.frames[i].delay, longest) << "frame " << i;
    }
    EXPECT_FALSE(animation.loops);
    EXPECT_TRUE(animation.every_frame_stays);
    EXPECT_FALSE(animation.global_colour_table);
  }
}

// At a keystroke read a picture is taken and stays up a fixed two seconds more, however long the
// wait; a second read with nothing drawn in between adds its two seconds to the same frame.
TEST(Recorder, TheKeystrokeReadsPictureIsHeldTwoSeconds) {
  Recording recording(std::nullopt);
  recording.set_mode(0x12);
  recording.start();
  recording.draw(12'000);
  recording.key_read();
  recording.key_read();
  recording.draw(50'000);
  const int elapsed = recording.elapsed(300'000);
  const test::Animation animation = recording.finish();
  EXPECT_TRUE(shows_what_was_seen(animation, recording.seen()));
  EXPECT_EQ(total_delay(animation), elapsed + 400);
  // The start, then the keystroke's picture: 12 000 operations later, less than a step.
  ASSERT_GE(animation.frames.size(), 3u);
  EXPECT_EQ(animation.frames[0].delay, 12'001 * 100 / 300'000);
  EXPECT_GE(animation.frames[1].delay, 400);
  EXPECT_LE(animation.frames[1].delay, 400 + 11);
}

// A keystroke read a hundred operations after a step's picture: the two become one frame, the
// read's, from the step's time on, so that no frame stays up less than two hundredths.
TEST(Recorder, PicturesTooCloseBecomeOne) {
  Recording recording(std::nullopt);
  recording.set_mode(0x12);
  recording.start();
  recording.draw(8 * pc::Pc::TICK_INTERVAL + 99);  // the step's picture at the eighth tick
  recording.key_read();
  recording.draw(40'000);
  const int elapsed = recording.elapsed(300'000);
  const test::Animation animation = recording.finish();
  EXPECT_TRUE(shows_what_was_seen(animation, recording.seen()));
  EXPECT_EQ(total_delay(animation), elapsed + 200);
  ASSERT_GE(animation.frames.size(), 3u);
  EXPECT_EQ(animation.frames[0].delay, 8 * pc::Pc::TICK_INTERVAL * 100 / 300'000);
  EXPECT_GE(animation.frames[1].delay, 200) << "the step's frame was not the read's";
}

// A delay longer than the GIF's 16 bits holds is made up of frames of one unchanged pixel.
TEST(Recorder, DelaysPastTheGifsLimit) {
  Recording recording(1);  // an operation a second: 4 096 s a tick
  recording.set_mode(0x12);
  recording.start();
  recording.draw(2 * pc::Pc::TICK_INTERVAL);
  const std::uint64_t operations = recording.operations();
  const int elapsed = recording.elapsed(1);
  const test::Animation animation = recording.finish();
  EXPECT_TRUE(shows_what_was_seen(animation, recording.seen()));
  EXPECT_EQ(total_delay(animation), elapsed);
  int fillers = 0;
  for (const auto& frame : animation.frames) {
    EXPECT_LE(frame.delay, 0xFFFF);
    if (frame.width == 1 && frame.height == 1) ++fillers;
  }
  EXPECT_GE(fillers, static_cast<int>(operations * 100 / 0xFFFF) - 3);
}

// Modes of other sizes: each picture at the top-left of a screen that holds the largest, black
// where a larger one stood.
TEST(Recorder, ModesOfOtherSizesAtTheTopLeft) {
  Recording recording(std::nullopt);
  recording.start();  // the power-on text mode
  recording.set_mode(0x12);
  recording.draw(80'000);
  recording.key_read();
  recording.set_mode(0x03);
  recording.key_read();
  recording.set_mode(0x0D);
  recording.key_read();
  const test::Animation animation = recording.finish();
  EXPECT_TRUE(shows_what_was_seen(animation, recording.seen()));
  int width = 0, height = 0;
  for (const pc::Frame& picture : recording.seen()) {
    width = std::max(width, picture.width);
    height = std::max(height, picture.height);
  }
  EXPECT_EQ(animation.width, width);
  EXPECT_EQ(animation.height, height);
  EXPECT_NE(recording.seen().front().height, height) << "no picture of another size";
}

}  // namespace
