// PNG files: the pixels and their shape read back, failures naming the path, and F12's pictures
// never replacing a file.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "png/png.hpp"
#include "support/output_directory.hpp"

namespace {

namespace fs = std::filesystem;
using test::full_device;
using test::OutputFiles;
using test::permissions;
using test::read_file;
using test::write_file;

pc::Frame small_frame(std::uint32_t colour) {
  pc::Frame frame;
  frame.width = 3;
  frame.height = 2;
  frame.pixels.assign(6, colour);
  frame.pixels[4] = 0x123456;
  return frame;
}

// A PNG's chunks in order: type and data, each checked against its CRC.
struct Chunk {
  std::string type;
  std::vector<std::uint8_t> data;
};
std::vector<Chunk> chunks_of(const std::vector<std::uint8_t>& png) {
  const auto big_endian = [&png](std::size_t at) {
    return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 |
           std::uint32_t{png[at + 2]} << 8 | png[at + 3];
  };
  std::vector<Chunk> chunks;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = big_endian(at);
    if (at + 12 + length > png.size()) {
      ADD_FAILURE() << "a chunk runs past the end";
      break;
    }
    const auto crc = crc32(crc32(0, nullptr, 0), png.data() + at + 4, length + 4);
    EXPECT_EQ(big_endian(at + 8 + length), crc) << "CRC of the chunk at " << at;
    chunks.push_back({std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                  png.begin() + static_cast<std::ptrdiff_t>(at + 8)),
                      {png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                       png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length)}});
    at += 12 + length;
  }
  return chunks;
}

// A frame fills a 4:3 screen, so a W x H frame's pixel is (W * 3/4) / H times as tall as wide:
// the pHYs chunk says so before the image data, as pixels per unit across and down with the
// unit unknown; square pixels need none.
TEST(Png, RecordsThePixelsShape) {
  struct Case {
    int width, height;
    std::uint32_t across, down;  // pixels per unit; 0 for no pHYs
  };
  const Case cases[] = {
      {640, 480, 0, 0},    // square
      {720, 400, 27, 20},  // 1.35 times as tall as wide
      {640, 350, 48, 35},  // the EGA's text mode
      {320, 200, 6, 5},    // 1.2
      {3, 4, 9, 16},       // wider than tall
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    pc::Frame frame;
    frame.width = c.width;
    frame.height = c.height;
    frame.pixels.assign(static_cast<std::size_t>(c.width * c.height), 0x0000AA);
    const std::vector<Chunk> chunks = chunks_of(frontend::encode_png(frame));
    std::vector<std::string> types;
    for (const Chunk& chunk : chunks) types.push_back(chunk.type);
    const auto physical = std::find(types.begin(), types.end(), "pHYs");
    if (c.across == 0) {
      EXPECT_EQ(physical, types.end());
      continue;
    }
    ASSERT_NE(physical, types.end());
    EXPECT_LT(physical - types.begin(),
              std::find(types.begin(), types.end(), "IDAT") - types.begin());
    const std::vector<std::uint8_t>& data =
        chunks[static_cast<std::size_t>(physical - types.begin())].data;
    EXPECT_EQ(data, (std::vector<std::uint8_t>{0, 0, 0, static_cast<std::uint8_t>(c.across), 0, 0,
                                               0, static_cast<std::uint8_t>(c.down), 0}));
  }
}

TEST_F(OutputFiles, PngsReadBackAndFailuresNameThePath) {
  frontend::write_png(file("shot.png"), small_frame(0xFF8000));
  const pc::Frame back = frontend::read_png(file("shot.png"));
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.pixels, small_frame(0xFF8000).pixels);

  const fs::path full = full_device(directory_);
  try {
    frontend::write_png(full, small_frame(0));
    FAIL() << "written to a full device";
  } catch (const std::runtime_error& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("'" + full.string() + "'"), std::string::npos) << message;
    EXPECT_NE(message.find(std::strerror(ENOSPC)), std::string::npos) << message;
  }
  EXPECT_TRUE(fs::is_character_file(full));

  // A path with a line feed shows escaped, on one line.
  try {
    frontend::write_png(file("no\ndirectory/x.png"), small_frame(0));
    FAIL() << "written into a directory that does not exist";
  } catch (const std::runtime_error& error) {
    const std::string message = error.what();
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_NE(message.find("no\\x0Adirectory"), std::string::npos) << message;
  }
}

TEST_F(OutputFiles, NewPngsNeverReplaceAnything) {
  write_file(file("taken.png"), "someone else's");
  fs::create_symlink("nowhere", file("dangling.png"));
  EXPECT_FALSE(frontend::write_png_new(file("taken.png"), small_frame(1)));
  EXPECT_FALSE(frontend::write_png_new(file("dangling.png"), small_frame(1)));
  EXPECT_EQ(read_file(file("taken.png")), "someone else's");
  EXPECT_FALSE(fs::exists(file("nowhere")));

  EXPECT_TRUE(frontend::write_png_new(file("free.png"), small_frame(2)));
  EXPECT_EQ(frontend::read_png(file("free.png")).pixels, small_frame(2).pixels);
  EXPECT_EQ(permissions(file("free.png")), 0644u);
  EXPECT_FALSE(frontend::write_png_new(file("free.png"), small_frame(3)));
  EXPECT_EQ(frontend::read_png(file("free.png")).pixels, small_frame(2).pixels);
  EXPECT_EQ(names(), (std::set<std::string>{"taken.png", "dangling.png", "free.png"}));

  EXPECT_THROW(frontend::write_png_new(file("missing/x.png"), small_frame(0)), std::runtime_error);
}

}  // namespace
