// An animated GIF of the pictures a run shows, lossless: every frame's colours are the picture's
// exactly.
//
// The GIF's screen is as wide and as high as the largest picture of the animation, with a global
// colour table (the first frame's colours and black) whose black is the background. The first
// frame covers the whole screen, black outside its picture, so that every viewer shows it alike;
// each later frame holds only the rectangle that changed since the frame before, with a colour
// table of its own, and is left in place for the next one (disposal "do not dispose"). A picture
// of another size is drawn at the top-left; where a larger picture stood before, it shows black.
// The animation plays once (no loop extension).
//
// The bytes go to a GifOutput as the frames are made, so that what the animation holds stays the
// same however long it runs: the pending frame, the one before it and the first. The screen's
// size is known only at the end; when it grew after the first frame was written, the file's
// beginning (the screen, the colour table and the first frame) is made again then and put in
// place of the one written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "pc/vga/vga.hpp"

namespace frontend {

// Where an animation's bytes go.
class GifOutput {
 public:
  // Appends the `size` bytes at `data`; false when they could not be written.
  virtual bool append(const std::uint8_t* data, std::size_t size) = 0;
  // Puts `head` in place of the first `replaced` bytes, moving what follows; false when it could
  // not.
  virtual bool replace_head(std::size_t replaced, const std::vector<std::uint8_t>& head) = 0;

 protected:
  ~GifOutput() = default;
};

// The bytes kept in memory (for an output that cannot be rewritten, a stream, and for tests).
class GifBytes final : public GifOutput {
 public:
  bool append(const std::uint8_t* data, std::size_t size) override;
  bool replace_head(std::size_t replaced, const std::vector<std::uint8_t>& head) override;
  std::vector<std::uint8_t> bytes;
};

class Animation {
 public:
  // Delays are in hundredths of a second, the GIF's unit.
  using Centiseconds = std::uint64_t;
  // Two pictures shown less than this apart go into one frame, the second's, from the first's
  // time on: browsers show a shorter delay as a tenth of a second.
  static constexpr Centiseconds SHORTEST_DELAY = 2;

  // The bytes go to `output`, which must outlive the animation.
  explicit Animation(GifOutput& output);
  ~Animation();
  Animation(const Animation&) = delete;
  Animation& operator=(const Animation&) = delete;

  // `picture` is shown from time `at` (not before the last picture's). A picture like the one
  // shown adds nothing: the frame shown stays up longer. `rows`: where `picture` may differ from
  // the picture added last (outside them it must be the same); all of them for a whole picture.
  // Throws std::runtime_error when the encoder fails or the output cannot take the bytes.
  void add(const pc::Frame& picture, Centiseconds at, pc::RowSpan rows);
  void add(const pc::Frame& picture, Centiseconds at) {
    add(picture, at, pc::RowSpan{0, picture.height});
  }

  // Ends the animation at time `at`: the last frame stays up until then, and the file is
  // complete in the output. Throws std::runtime_error when there is no picture, the encoder fails
  // or the output cannot take the bytes.
  void finish(Centiseconds at);

 private:
  struct Rectangle {
    int left = 0, top = 0, width = 0, height = 0;
    bool empty() const { return width == 0 || height == 0; }
  };
  struct Pending {
    Rectangle area;
    Centiseconds at = 0;
  };
  struct Encoder;

  // The smallest rectangle where `after` differs from `before`, looking only at `rows` (outside
  // them the two are the same); `before(y)` gives a row of the picture before.
  static Rectangle changed(const pc::Frame& before, const pc::Frame& after, pc::RowSpan rows);
  template <class Row>
  static Rectangle changed_rows(Row before, const pc::Frame& after, pc::RowSpan rows);
  // Where `picture` differs from the picture before the pending frame, looking only at `rows`.
  Rectangle changed_since_before(const pc::Frame& picture, pc::RowSpan rows) const;
  // The picture before the pending frame is current_ in `rows` (and the same elsewhere); widened:
  // to `rows` as well.
  void keep_before(pc::RowSpan rows);
  void widen_before(pc::RowSpan rows);
  void open(Encoder& encoder);
  // Writes the pending frame, of current_'s pixels, shown for `delay`; the first covers the
  // screen as it is known then, with the screen and its colour table before it.
  void write_pending(Centiseconds delay);
  // `area` of `picture` (black outside it) as colour indices into `indices`, with the colours in
  // the table's order; the index black has (for the first frame, black is put in the table where
  // there is room).
  static std::uint8_t index_frame(const Rectangle& area, const pc::Frame& picture,
                                  std::vector<std::uint8_t>& indices,
                                  std::vector<std::uint32_t>& colours, bool first);
  // Writes a frame of `area` from the encoder's indices, shown for `delay`.
  void put_frame(Encoder& encoder, const Rectangle& area, const std::vector<std::uint32_t>& colours,
                 std::uint8_t black, Centiseconds delay, bool first);
  void fail(const char* what, int error) const;

  // The picture before the pending frame, of width x height, held only in the pending frame's
  // rows [top, top + rows) and only when it is of current_'s size: elsewhere it is current_.
  struct Before {
    int width = 0, height = 0;
    int top = 0, rows = 0;
    std::vector<std::uint32_t> pixels;
  };
  // The file's beginning as written, up to the end of the first frame: to be written again for a
  // screen that grew after it.
  struct First {
    std::vector<std::uint8_t> head;
    Centiseconds delay = 0;
    int screen_width = 0, screen_height = 0;  // the screen it covered
  };
  // The first frame's indices on the screen as it is now (black beyond the screen it covered),
  // the screen's colours and black's index, from the bytes written.
  void read_first(std::vector<std::uint8_t>& indices, std::vector<std::uint32_t>& colours,
                  std::uint8_t& black) const;

  GifOutput& output_;
  Encoder* encoder_ = nullptr;
  Before before_;
  pc::Frame current_;  // what the screen shows with the pending frame
  std::optional<Pending> pending_;
  int screen_width_ = 0, screen_height_ = 0;
  First first_;
};

}  // namespace frontend
