// An animated GIF of the pictures a run shows, lossless: every frame's colours are the picture's
// exactly, in a colour table of the frame's own.
//
// Each frame holds only the rectangle that changed since the frame before, left in place for the
// next one (disposal "do not dispose"). A picture of another size is drawn at the top-left of the
// GIF's screen, which is as wide and as high as the largest picture of the animation; where a
// larger picture stood before, it shows black. The animation plays once (no loop extension).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pc/vga/vga.hpp"

namespace frontend {

class Animation {
 public:
  // Delays are in hundredths of a second, the GIF's unit.
  using Centiseconds = std::uint64_t;
  // Two pictures shown less than this apart go into one frame, the second's, from the first's
  // time on: browsers show a shorter delay as a tenth of a second.
  static constexpr Centiseconds SHORTEST_DELAY = 2;

  Animation();
  ~Animation();
  Animation(const Animation&) = delete;
  Animation& operator=(const Animation&) = delete;

  // `picture` is shown from time `at` (not before the last picture's). A picture like the one
  // shown adds nothing: the frame shown stays up longer. Takes the picture's pixels; `picture`
  // is left with others of no meaning.
  void add(pc::Frame& picture, Centiseconds at);

  // Ends the animation at time `at`: the last frame stays up until then. The GIF file's bytes;
  // throws std::runtime_error when there is no picture or the encoder fails.
  std::vector<std::uint8_t> finish(Centiseconds at);

 private:
  struct Rectangle {
    int left = 0, top = 0, width = 0, height = 0;
    bool empty() const { return width == 0 || height == 0; }
  };
  struct Pending {
    Rectangle area;
    Centiseconds at = 0;
  };

  static Rectangle changed(const pc::Frame& before, const pc::Frame& after);
  // Writes the pending frame, of current_'s pixels, shown for `delay`.
  void write_pending(Centiseconds delay);
  void write_frame(const Rectangle& area, const pc::Frame& picture, Centiseconds delay);
  void fail(const char* what, int error) const;

  struct Encoder;
  std::vector<std::uint8_t> bytes_;
  Encoder* encoder_ = nullptr;
  pc::Frame before_;   // what the screen showed before the pending frame
  pc::Frame current_;  // what it shows with the pending frame
  std::optional<Pending> pending_;
  int screen_width_ = 0, screen_height_ = 0;
};

}  // namespace frontend
