#include "record/animation.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace frontend {
namespace {

constexpr Animation::Centiseconds LONGEST_DELAY = 0xFFFF;  // the GIF's 16-bit field
constexpr std::uint32_t BLACK = 0x000000;

int gif_write(GifFileType* gif, const GifByteType* data, int length) {
  auto* bytes = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  bytes->insert(bytes->end(), data, data + length);
  return length;
}

// A frame's colour table: the colours in the order they first appear, at most 256, found again
// through a small open-addressed hash.
class ColourTable {
 public:
  ColourTable() { slots_.fill(EMPTY); }

  // The colour's index; nullopt when 256 others are in the table already.
  std::optional<std::uint8_t> index_of(std::uint32_t colour) {
    if (colour == last_colour_) return last_index_;
    std::size_t slot = (colour * 0x9E3779B1u) >> (32 - SLOT_BITS);
    while (slots_[slot] != EMPTY) {
      const auto index = static_cast<std::uint8_t>(slots_[slot]);
      if (colours_[index] == colour) return remember(colour, index);
      slot = (slot + 1) & (SLOTS - 1);
    }
    if (count_ == 256) return std::nullopt;
    const auto index = static_cast<std::uint8_t>(count_++);
    colours_[index] = colour;
    slots_[slot] = index;
    return remember(colour, index);
  }

  // The table as the GIF holds it: a power of two entries, at least 2.
  ColorMapObject* map() const {
    int size = 2;
    while (size < count_) size *= 2;
    std::array<GifColorType, 256> entries{};
    for (int i = 0; i < count_; ++i) {
      const std::uint32_t colour = colours_[static_cast<std::size_t>(i)];
      entries[static_cast<std::size_t>(i)] = {static_cast<GifByteType>(colour >> 16),
                                              static_cast<GifByteType>(colour >> 8),
                                              static_cast<GifByteType>(colour)};
    }
    return GifMakeMapObject(size, entries.data());
  }

 private:
  static constexpr int SLOT_BITS = 10;
  static constexpr std::size_t SLOTS = std::size_t{1} << SLOT_BITS;
  static constexpr std::int16_t EMPTY = -1;  // a slot that holds no colour's index

  std::uint8_t remember(std::uint32_t colour, std::uint8_t index) {
    last_colour_ = colour;
    last_index_ = index;
    return index;
  }

  std::array<std::int16_t, SLOTS> slots_{};
  std::array<std::uint32_t, 256> colours_{};
  int count_ = 0;
  std::uint32_t last_colour_ = 0xFFFFFFFF;  // no colour: pictures are 0x00RRGGBB
  std::uint8_t last_index_ = 0;
};

}  // namespace

struct Animation::Encoder {
  GifFileType* gif = nullptr;
};

Animation::Animation() : encoder_(new Encoder) {}

Animation::~Animation() {
  if (encoder_->gif) EGifCloseFile(encoder_->gif, nullptr);
  delete encoder_;
}

void Animation::fail(const char* what, int error) const {
  const char* reason = GifErrorString(error);
  throw std::runtime_error(std::string("cannot encode the animation: ") + what + ": " +
                           (reason ? reason : "error " + std::to_string(error)));
}

Animation::Rectangle Animation::changed(const pc::Frame& before, const pc::Frame& after) {
  if (before.width != after.width || before.height != after.height) {
    return {0, 0, std::max(before.width, after.width), std::max(before.height, after.height)};
  }
  const auto width = static_cast<std::size_t>(after.width);
  const auto row = [&](const pc::Frame& frame, int y) {
    return frame.pixels.data() + static_cast<std::size_t>(y) * width;
  };
  const auto same_row = [&](int y) {
    return std::memcmp(row(before, y), row(after, y), width * sizeof(std::uint32_t)) == 0;
  };
  int top = 0;
  while (top < after.height && same_row(top)) ++top;
  if (top == after.height) return {};
  int bottom = after.height - 1;
  while (same_row(bottom)) --bottom;
  int left = after.width, right = -1;
  for (int y = top; y <= bottom; ++y) {
    const std::uint32_t* a = row(before, y);
    const std::uint32_t* b = row(after, y);
    int x = 0;
    while (x < left && a[x] == b[x]) ++x;
    left = std::min(left, x);
    x = after.width - 1;
    while (x > right && a[x] == b[x]) --x;
    right = std::max(right, x);
  }
  return {left, top, right - left + 1, bottom - top + 1};
}

void Animation::add(pc::Frame& picture, Centiseconds at) {
  screen_width_ = std::max(screen_width_, picture.width);
  screen_height_ = std::max(screen_height_, picture.height);
  if (!pending_) {  // the first picture, on a screen that showed nothing
    pending_ = Pending{changed(current_, picture), at};
    std::swap(current_, picture);
    return;
  }
  const Rectangle area = changed(current_, picture);
  if (area.empty()) return;
  if (at - pending_->at < SHORTEST_DELAY) {
    // Too soon after the pending frame: this picture takes its place, from its time on.
    const Rectangle merged = changed(before_, picture);
    if (!merged.empty()) {
      pending_->area = merged;
      std::swap(current_, picture);
      return;
    }
  }
  write_pending(at - pending_->at);
  std::swap(before_, current_);
  std::swap(current_, picture);
  pending_ = Pending{area, at};
}

std::vector<std::uint8_t> Animation::finish(Centiseconds at) {
  if (!pending_) throw std::runtime_error("cannot encode the animation: no picture was shown");
  write_pending(at - pending_->at);
  pending_.reset();
  int error = 0;
  const int closed = EGifCloseFile(encoder_->gif, &error);
  encoder_->gif = nullptr;
  if (closed != GIF_OK) fail("closing", error);
  // The logical screen's size, known only now, in the header written first: the two 16-bit
  // little-endian fields after "GIF89a".
  const auto put16 = [this](std::size_t at_byte, int value) {
    bytes_[at_byte] = static_cast<std::uint8_t>(value & 0xFF);
    bytes_[at_byte + 1] = static_cast<std::uint8_t>(value >> 8);
  };
  put16(6, screen_width_);
  put16(8, screen_height_);
  return std::move(bytes_);
}

void Animation::write_pending(Centiseconds delay) {
  if (!encoder_->gif) {
    int error = 0;
    encoder_->gif = EGifOpen(&bytes_, gif_write, &error);
    if (!encoder_->gif) fail("opening", error);
    EGifSetGifVersion(encoder_->gif, true);
    // The size is set when the animation ends (see finish()); no global colour table.
    if (EGifPutScreenDesc(encoder_->gif, 1, 1, 8, 0, nullptr) != GIF_OK) {
      fail("the screen", encoder_->gif->Error);
    }
  }
  write_frame(pending_->area, current_, delay);
}

void Animation::write_frame(const Rectangle& area, const pc::Frame& picture, Centiseconds delay) {
  GifFileType* const gif = encoder_->gif;
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = static_cast<int>(std::min(delay, LONGEST_DELAY));
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const auto length = static_cast<int>(EGifGCBToExtension(&control, extension));
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, length, extension) != GIF_OK) {
    fail("a frame's delay", gif->Error);
  }

  // The rectangle's pixels as indices into the frame's colour table; black outside the picture.
  const auto width = static_cast<std::size_t>(area.width);
  std::vector<GifPixelType> indices(width * static_cast<std::size_t>(area.height));
  ColourTable table;
  std::uint8_t black = 0;
  bool black_found = false;
  for (int y = 0; y < area.height; ++y) {
    const int py = area.top + y;
    for (int x = 0; x < area.width; ++x) {
      const int px = area.left + x;
      const std::size_t at = static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x);
      if (px < picture.width && py < picture.height) {
        const std::uint32_t colour =
            picture.pixels[static_cast<std::size_t>(py) * static_cast<std::size_t>(picture.width) +
                           static_cast<std::size_t>(px)];
        // A picture's colours come from the DAC's 256 entries: always a place for them.
        indices[at] = table.index_of(colour).value_or(0);
      } else {
        if (!black_found) {
          // Past 256 colours (a picture with all 256 and no black) the first colour stands in.
          black = table.index_of(BLACK).value_or(0);
          black_found = true;
        }
        indices[at] = black;
      }
    }
  }
  ColorMapObject* const map = table.map();
  if (!map) throw std::runtime_error("cannot encode the animation: out of memory");
  const int described =
      EGifPutImageDesc(gif, area.left, area.top, area.width, area.height, false, map);
  GifFreeMapObject(map);
  if (described != GIF_OK) fail("a frame", gif->Error);
  for (int y = 0; y < area.height; ++y) {
    if (EGifPutLine(gif, indices.data() + static_cast<std::size_t>(y) * width, area.width) !=
        GIF_OK) {
      fail("a frame's pixels", gif->Error);
    }
  }
  // A longer delay than the field holds: the rest in frames of one unchanged pixel.
  if (delay > LONGEST_DELAY) write_frame({0, 0, 1, 1}, picture, delay - LONGEST_DELAY);
}

}  // namespace frontend
