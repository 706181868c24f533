// VGA_RECORD's recorder on the modelled PC: when it takes a picture, how long each stays up, and
// that the GIF it makes shows exactly the pictures the adapter showed, decoded with giflib.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "headless/headless.hpp"
#include "output/output_file.hpp"
#include "pc/pc.hpp"
#include "record/gif_file.hpp"
#include "record/lzw.hpp"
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
    pc.render(pictures.back());  // with the mouse cursor, as the outputs show it
  }
  std::vector<pc::Frame> pictures;  // in order
};

// A machine recorded from power-on, drawn on with video writes that change the picture at every
// one: each pass over the screen's 38 400 bytes in mode 12h writes FFh, the next 00h. Recorded
// twice: as the program records, the GIF written to its file as it is made from the adapter's
// changed rows, and by a second recorder that renders every picture whole and keeps the GIF in
// memory; the two files must be the same, byte for byte.
class Recording {
 public:
  explicit Recording(std::optional<std::uint32_t> pace)
      : path_(fs::temp_directory_path() / ("recorder_test." + std::to_string(::getpid()) + ".gif")),
        file_(path_),
        gif_file_(file_),
        whole_(witness_, pace, nullptr, frontend::Recorder::Pictures::whole),
        recorder_(whole_, pace, &gif_file_) {
    machine_.set_host(&recorder_);
  }
  ~Recording() { fs::remove(path_); }

  void start() {
    started_ = machine_.operations();
    recorder_.start(machine_);
    whole_.start(machine_);
    witness_.see(machine_);
  }
  pc::Pc& machine() { return machine_; }
  void set_mode(std::uint16_t mode) {
    VGA_GRAPHICS::platform::REGISTER_SET registers;
    registers.AX = mode;
    machine_.real_mode_interrupt(0x10, registers);
  }
  // INT 33h: the mouse driver's service AX with CX and DX.
  void mouse(std::uint16_t service, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    VGA_GRAPHICS::platform::REGISTER_SET registers;
    registers.AX = service;
    registers.CX = cx;
    registers.DX = dx;
    machine_.real_mode_interrupt(0x33, registers);
  }
  void draw(std::uint64_t writes) {
    for (std::uint64_t i = 0; i < writes; ++i, ++written_) {
      machine_.video_write(0xA0000u + static_cast<std::uint32_t>(written_ % 38400),
                           (written_ / 38400) % 2 == 0 ? 0xFF : 0x00);
    }
  }
  void key_read() {
    recorder_.key_read(machine_);
    whole_.key_read(machine_);
    witness_.see(machine_);
  }
  // The modelled time from the start to now, in hundredths of a second at `rate`.
  int elapsed(std::uint64_t rate) const {
    return static_cast<int>(machine_.operations() * 100 / rate - started_ * 100 / rate);
  }
  std::uint64_t operations() const { return machine_.operations(); }

  // Ends the recording and decodes its file, which must be the whole-picture recorder's.
  test::Animation finish() {
    EXPECT_TRUE(file_.rewritable());
    EXPECT_TRUE(recorder_.finish(machine_).empty()) << "the file's bytes were kept in memory";
    const std::vector<std::uint8_t> whole = whole_.finish(machine_);
    witness_.see(machine_);
    EXPECT_TRUE(file_.commit()) << file_.reason();
    std::ifstream in(path_, std::ios::binary);
    const std::vector<std::uint8_t> streamed{std::istreambuf_iterator<char>(in),
                                             std::istreambuf_iterator<char>()};
    EXPECT_EQ(streamed.size(), whole.size());
    EXPECT_TRUE(streamed == whole) << "the streamed file differs from the whole pictures' one";
    return test::decode_gif(path_);
  }
  const std::vector<pc::Frame>& seen() const { return witness_.pictures; }

 private:
  fs::path path_;
  frontend::OutputFile file_;
  frontend::GifFile gif_file_;
  pc::Pc machine_;
  Witness witness_;
  frontend::Recorder whole_;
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
    EXPECT_TRUE(animation.global_colour_table);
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

// The first frame covers the whole GIF screen, black outside its picture, and the screen's global
// colour table makes black the background: every viewer shows the first frame alike, also one
// that shows what no frame covers in the background colour, or as transparent.
TEST(Recorder, TheFirstFrameCoversTheScreenInBlack) {
  const struct {
    const char* name;
    std::uint16_t start_mode;  // set before the recording starts; 0 for the power-on text mode
    std::uint16_t then;        // the mode set after the first keystroke read
  } cases[] = {
      // 720 x 400, then 640 x 480: the screen's size is known when the first frame is written.
      {"text, then mode 12h", 0, 0x12},
      // 320 x 200 alone for a while, then 640 x 480: the screen grows after the first frame, whose
      // part of the file is written again.
      {"mode 0Dh, then mode 12h", 0x0D, 0x12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recording recording(std::nullopt);
    if (c.start_mode != 0) recording.set_mode(c.start_mode);
    recording.start();
    recording.key_read();
    recording.draw(70'000);  // pictures of the first mode for a while
    recording.key_read();
    recording.set_mode(c.then);
    recording.draw(50'000);
    const test::Animation animation = recording.finish();
    EXPECT_TRUE(shows_what_was_seen(animation, recording.seen()));
    const pc::Frame& first = recording.seen().front();
    ASSERT_TRUE(animation.width > first.width || animation.height > first.height);
    ASSERT_FALSE(animation.frames.empty());
    const test::ShownFrame& frame = animation.frames.front();
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.top, 0);
    EXPECT_EQ(frame.width, animation.width);
    EXPECT_EQ(frame.height, animation.height);
    EXPECT_TRUE(test::black_outside(frame.screen, first.width, first.height));
    EXPECT_TRUE(animation.global_colour_table);
    EXPECT_EQ(animation.background, std::optional<std::uint32_t>(0));
  }
}

// The adapter's changed rows give the file the whole pictures give, whatever changes: the DAC
// and the palette (every row drawn again), the start address (the rows fetched elsewhere), a
// character's glyph in text mode (every row that shows it), the cursor, mode 13h's bytes, a
// screen turned off and on, and a delay longer than the GIF holds.
TEST(Recorder, ChangedRowsMakeTheWholePicturesFile) {
  Recording recording(1'000);  // a picture every 4 096 operations: one for each change below
  pc::Pc& machine = recording.machine();
  const auto ports = [&](std::initializer_list<std::pair<std::uint16_t, std::uint8_t>> writes) {
    for (const auto& [port, value] : writes) machine.port_out(port, value);
  };
  const auto wait = [&] {  // past the next picture
    for (int i = 0; i < 5'000; ++i) machine.video_read(0xA0000);
  };
  recording.start();  // text mode 03h
  for (std::uint32_t i = 0; i < 200; ++i) machine.video_write(0xB8000 + 2 * i, 'A' + i % 26);
  wait();
  machine.vga().set_plane_byte(2, 'C' * 32 + 5, 0x81);  // one row of the glyph 'C'
  wait();
  ports({{0x3D4, 0x0E}, {0x3D5, 0x00}, {0x3D4, 0x0F}, {0x3D5, 0x50}});  // the cursor
  wait();
  recording.set_mode(0x12);
  recording.draw(20'000);
  wait();
  // The mouse cursor over the changed rows' picture: shown, moved across rows that stay the same,
  // drawn over while shown, hidden.
  recording.mouse(0x0000);
  recording.mouse(0x0001);
  wait();
  recording.mouse(0x0004, 100, 300);
  wait();
  recording.draw(3'000);
  wait();
  recording.mouse(0x0002);
  wait();
  ports({{0x3C8, 0x00}, {0x3C9, 0x3F}, {0x3C9, 0x00}, {0x3C9, 0x00}});  // DAC 0 red
  wait();
  ports({{0x3D4, 0x0C}, {0x3D5, 0x01}});  // the start address: every row from elsewhere
  wait();
  ports({{0x3C4, 0x01}, {0x3C5, 0x21}});  // the screen off
  wait();
  ports({{0x3C4, 0x01}, {0x3C5, 0x01}});
  recording.draw(9'000);
  recording.key_read();
  recording.set_mode(0x13);
  for (std::uint32_t i = 0; i < 20'000; ++i) {
    machine.video_write(0xA0000 + i * 3, static_cast<std::uint8_t>(i));
  }
  wait();
  const test::Animation animation = recording.finish();
  EXPECT_TRUE(shows_what_was_seen(animation, recording.seen()));
}

// The file's beginning put in place of a longer or a shorter one: what follows it moved, block by
// block, to follow the new one; the file's length follows.
TEST(GifFile, ReplacesItsBeginning) {
  const fs::path path =
      fs::temp_directory_path() / ("recorder_test.head." + std::to_string(::getpid()));
  std::vector<std::uint8_t> rest(200'000);
  for (std::size_t i = 0; i < rest.size(); ++i)
    rest[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  for (const std::size_t head : {std::size_t{3}, std::size_t{100'000}, std::size_t{10}}) {
    SCOPED_TRACE(head);
    frontend::OutputFile file(path);
    ASSERT_TRUE(file.rewritable()) << file.reason();
    frontend::GifFile gif(file);
    const std::vector<std::uint8_t> old_head(10, 0xEE);
    ASSERT_TRUE(gif.append(old_head.data(), old_head.size()));
    ASSERT_TRUE(gif.append(rest.data(), rest.size()));
    const std::vector<std::uint8_t> new_head(head, 0x11);
    ASSERT_TRUE(gif.replace_head(old_head.size(), new_head));
    ASSERT_TRUE(file.commit()) << file.reason();
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> written{std::istreambuf_iterator<char>(in),
                                            std::istreambuf_iterator<char>()};
    std::vector<std::uint8_t> expected = new_head;
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_TRUE(written == expected) << written.size() << " bytes";
  }
  fs::remove(path);
}

// The GIF code stream of giflib's own encoder for the same indices, from the bytes after the code
// size byte to the empty block, written at once.
std::vector<std::uint8_t> giflib_codes(const std::vector<std::uint8_t>& indices, int width,
                                       int bits) {
  std::vector<std::uint8_t> bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(
      &bytes,
      [](GifFileType* file, const GifByteType* data, int length) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(file->UserData);
        out->insert(out->end(), data, data + length);
        return length;
      },
      &error);
  std::vector<GifColorType> colours(std::size_t{1} << bits);
  ColorMapObject* map = GifMakeMapObject(1 << bits, colours.data());
  const int height = static_cast<int>(indices.size()) / width;
  EGifPutScreenDesc(gif, width, height, 8, 0, nullptr);
  const std::size_t begin = bytes.size();
  EGifPutImageDesc(gif, 0, 0, width, height, false, map);
  std::vector<GifPixelType> pixels(indices.begin(), indices.end());
  EGifPutLine(gif, pixels.data(), static_cast<int>(pixels.size()));
  GifFreeMapObject(map);
  EGifCloseFile(gif, nullptr);
  // The image descriptor (10 bytes), its table, the code size byte; the trailer at the end.
  const std::size_t codes = begin + 10 + 3 * (std::size_t{1} << bits) + 1;
  return {bytes.begin() + static_cast<std::ptrdiff_t>(codes), bytes.end() - 1};
}

// The compression gives giflib's bytes: for runs of one index short and long (the runs' own
// path), noise (a look-up a pixel), both mixed, and enough of each for the table to fill and start
// again, at every code size.
TEST(Lzw, MakesGiflibsCodes) {
  std::uint32_t seed = 12345;
  const auto random = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  const auto runs = [&](int bits, std::size_t count, unsigned longest) {
    std::vector<std::uint8_t> indices;
    while (indices.size() < count) {
      const auto index = static_cast<std::uint8_t>(random() % (1u << bits));
      indices.insert(indices.end(),
                     std::min<std::size_t>(1 + random() % longest, count - indices.size()), index);
    }
    return indices;
  };
  frontend::Lzw lzw;  // one for all, as a recording uses it
  for (int bits = 2; bits <= 8; ++bits) {
    SCOPED_TRACE(bits);
    const struct {
      const char* name;
      std::vector<std::uint8_t> indices;
    } cases[] = {
        {"one pixel", {1}},
        {"one index only", std::vector<std::uint8_t>(300'000, 0)},
        {"noise", runs(bits, 100'000, 1)},
        {"short runs", runs(bits, 200'000, 12)},
        {"long runs", runs(bits, 300'000, 3'000)},
        {"runs and noise",
         [&] {
           std::vector<std::uint8_t> mixed = runs(bits, 50'000, 400);
           const std::vector<std::uint8_t> noise = runs(bits, 50'000, 2);
           mixed.insert(mixed.end(), noise.begin(), noise.end());
           const std::vector<std::uint8_t> more = runs(bits, 80'000, 90);
           mixed.insert(mixed.end(), more.begin(), more.end());
           return mixed;
         }()},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      // In rows of 100, as frames are made, and whole.
      std::vector<std::uint8_t> rows;
      lzw.begin(bits, rows);
      for (std::size_t at = 0; at < c.indices.size(); at += 100) {
        lzw.add(c.indices.data() + at, std::min<std::size_t>(100, c.indices.size() - at));
      }
      lzw.end();
      std::vector<std::uint8_t> whole;
      lzw.compress(c.indices.data(), c.indices.size(), bits, whole);
      const int width = c.indices.size() % 100 == 0 ? 100 : 1;
      const std::vector<std::uint8_t> expected = giflib_codes(c.indices, width, bits);
      EXPECT_TRUE(rows == expected) << rows.size() << " bytes, giflib's " << expected.size();
      EXPECT_TRUE(whole == expected) << whole.size() << " bytes, giflib's " << expected.size();
    }
  }
}

}  // namespace
