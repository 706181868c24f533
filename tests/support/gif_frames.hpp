// Animated GIFs decoded with giflib, for the tests of VGA_RECORD: every frame composited onto the
// screen as a viewer shows it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "pc/vga/vga.hpp"

namespace test {

struct ShownFrame {
  pc::Frame screen;  // the whole GIF screen after this frame, 0x00RRGGBB
  int delay = 0;     // hundredths of a second
  int left = 0, top = 0, width = 0, height = 0;  // the frame's rectangle
};

struct Animation {
  int width = 0, height = 0;  // the GIF screen
  std::vector<ShownFrame> frames;
  bool loops = false;             // has an application extension (NETSCAPE2.0 and the like)
  bool every_frame_stays = true;  // every frame's disposal is "do not dispose"
  bool global_colour_table = false;
  std::optional<std::uint32_t> background;  // the global table's colour at the background index
};

// Decodes `path`, compositing each frame onto a black screen. Throws std::runtime_error when
// giflib cannot read it.
Animation decode_gif(const std::filesystem::path& path);

// The `width` x `height` picture at the top-left of `screen`.
pc::Frame top_left(const pc::Frame& screen, int width, int height);

// Whether `screen` is black outside its top-left `width` x `height`.
bool black_outside(const pc::Frame& screen, int width, int height);

}  // namespace test
