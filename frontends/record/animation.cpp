#include "record/animation.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "record/lzw.hpp"

namespace frontend {
namespace {

constexpr Animation::Centiseconds LONGEST_DELAY = 0xFFFF;  // the GIF's 16-bit field
constexpr std::uint32_t BLACK = 0x000000;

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

  // The colours in the table's order.
  std::vector<std::uint32_t> colours() const {
    return {colours_.begin(), colours_.begin() + count_};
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

// A table of `count` colours as the GIF holds it: 1 << size_bits() entries; its code size, at
// least 2.
int size_bits(std::size_t count) {
  int bits = 1;
  while ((std::size_t{1} << bits) < count) ++bits;
  return bits;
}
int code_size(std::size_t count) { return std::max(size_bits(count), 2); }

ColorMapObject* colour_map(const std::vector<std::uint32_t>& colours) {
  std::array<GifColorType, 256> entries{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    entries[i] = {static_cast<GifByteType>(colours[i] >> 16),
                  static_cast<GifByteType>(colours[i] >> 8), static_cast<GifByteType>(colours[i])};
  }
  return GifMakeMapObject(1 << size_bits(colours.size()), entries.data());
}

}  // namespace

bool GifBytes::append(const std::uint8_t* data, std::size_t size) {
  bytes.insert(bytes.end(), data, data + size);
  return true;
}

bool GifBytes::replace_head(std::size_t replaced, const std::vector<std::uint8_t>& head) {
  if (replaced > bytes.size()) return false;
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(replaced));
  bytes.insert(bytes.begin(), head.begin(), head.end());
  return true;
}

// giflib's encoder writing to a GifOutput, counting the bytes.
struct Animation::Encoder {
  explicit Encoder(GifOutput& to) : output(to) {}
  ~Encoder() {
    if (gif) {
      writing = false;  // no terminator after a failure
      EGifCloseFile(gif, nullptr);
    }
  }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // giflib's writer: the bytes gathered into blocks of the usual size.
  static int write(GifFileType* file, const GifByteType* data, int length) {
    auto* encoder = static_cast<Encoder*>(file->UserData);
    if (!encoder->writing) return length;
    encoder->gathered.insert(encoder->gathered.end(), data, data + length);
    if (encoder->head) encoder->head->insert(encoder->head->end(), data, data + length);
    encoder->written += static_cast<std::size_t>(length);
    if (encoder->gathered.size() >= GATHERED && !encoder->flush()) return 0;
    return length;
  }
  // Hands what was gathered to the output; false when it could not take it.
  bool flush() {
    const bool taken = gathered.empty() || output.append(gathered.data(), gathered.size());
    gathered.clear();
    return taken;
  }

  static constexpr std::size_t GATHERED = std::size_t{1} << 16;
  GifOutput& output;
  GifFileType* gif = nullptr;
  std::size_t written = 0;  // bytes made, gathered ones too
  bool writing = true;
  std::vector<std::uint8_t> gathered;
  std::vector<std::uint8_t>* head = nullptr;  // a copy of the bytes written, while set
  std::vector<GifPixelType> indices;          // a frame's pixels as colour indices
  Lzw lzw;
  std::vector<std::uint8_t> codes;  // a frame's compressed pixels
};

Animation::Animation(GifOutput& output) : output_(output) {}

Animation::~Animation() { delete encoder_; }

void Animation::fail(const char* what, int error) const {
  const char* reason = GifErrorString(error);
  throw std::runtime_error(std::string("cannot encode the animation: ") + what + ": " +
                           (reason ? reason : "error " + std::to_string(error)));
}

namespace {

// `to` made `from` in `rows`, where alone the two may differ when they are of one size.
void copy_rows(pc::Frame& to, const pc::Frame& from, pc::RowSpan rows) {
  if (to.width != from.width || to.height != from.height) {
    to = from;
    return;
  }
  const int first = std::max(rows.first, 0);
  const int last = std::min(rows.last, from.height);
  if (first >= last) return;
  const auto width = static_cast<std::size_t>(from.width);
  std::memcpy(to.pixels.data() + static_cast<std::size_t>(first) * width,
              from.pixels.data() + static_cast<std::size_t>(first) * width,
              static_cast<std::size_t>(last - first) * width * sizeof(std::uint32_t));
}

}  // namespace

Animation::Rectangle Animation::changed(const pc::Frame& before, const pc::Frame& after,
                                        pc::RowSpan rows) {
  if (before.width != after.width || before.height != after.height) {
    return {0, 0, std::max(before.width, after.width), std::max(before.height, after.height)};
  }
  return changed_rows(
      [&before](int y) {
        return before.pixels.data() +
               static_cast<std::size_t>(y) * static_cast<std::size_t>(before.width);
      },
      after, rows);
}

template <class Row>
Animation::Rectangle Animation::changed_rows(Row before, const pc::Frame& after, pc::RowSpan rows) {
  const auto width = static_cast<std::size_t>(after.width);
  const auto row = [&](int y) { return after.pixels.data() + static_cast<std::size_t>(y) * width; };
  const auto same_row = [&](int y) {
    return std::memcmp(before(y), row(y), width * sizeof(std::uint32_t)) == 0;
  };
  int top = std::max(rows.first, 0);
  int bottom = std::min(rows.last, after.height) - 1;
  while (top <= bottom && same_row(top)) ++top;
  if (top > bottom) return {};
  while (same_row(bottom)) --bottom;
  int left = after.width, right = -1;
  for (int y = top; y <= bottom; ++y) {
    const std::uint32_t* a = before(y);
    const std::uint32_t* b = row(y);
    int x = 0;
    while (x < left && a[x] == b[x]) ++x;
    left = std::min(left, x);
    x = after.width - 1;
    while (x > right && a[x] == b[x]) --x;
    right = std::max(right, x);
  }
  return {left, top, right - left + 1, bottom - top + 1};
}

Animation::Rectangle Animation::changed_since_before(const pc::Frame& picture,
                                                     pc::RowSpan rows) const {
  if (before_.width != picture.width || before_.height != picture.height) {
    return {0, 0, std::max(before_.width, picture.width), std::max(before_.height, picture.height)};
  }
  if (before_.width != current_.width || before_.height != current_.height) {
    // Back to the size of the picture before the pending frame, which changed the size: that
    // picture's pixels are not kept, and the whole picture is the frame.
    return {0, 0, picture.width, picture.height};
  }
  const auto width = static_cast<std::size_t>(picture.width);
  return changed_rows(
      [this, width](int y) {
        // The pending frame's rows as they were before it; elsewhere the picture before it is the
        // pending frame's.
        if (y >= before_.top && y < before_.top + before_.rows) {
          return before_.pixels.data() + static_cast<std::size_t>(y - before_.top) * width;
        }
        return current_.pixels.data() + static_cast<std::size_t>(y) * width;
      },
      picture, rows);
}

void Animation::keep_before(pc::RowSpan rows) {
  before_.width = current_.width;
  before_.height = current_.height;
  before_.top = std::max(rows.first, 0);
  before_.rows = std::max(std::min(rows.last, current_.height) - before_.top, 0);
  const auto width = static_cast<std::size_t>(current_.width);
  const auto begin = current_.pixels.begin() +
                     static_cast<std::ptrdiff_t>(static_cast<std::size_t>(before_.top) * width);
  before_.pixels.assign(
      begin, begin + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(before_.rows) * width));
}

void Animation::widen_before(pc::RowSpan rows) {
  if (before_.width != current_.width || before_.height != current_.height) return;
  const int top = std::max(std::min(rows.first, before_.top), 0);
  const int end = std::min(std::max(rows.last, before_.top + before_.rows), current_.height);
  if (top == before_.top && end == before_.top + before_.rows) return;
  // The rows added are the pending frame's picture's: the picture before it was the same there.
  const auto width = static_cast<std::size_t>(current_.width);
  std::vector<std::uint32_t> pixels(
      current_.pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(top) * width),
      current_.pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(end) * width));
  std::copy(before_.pixels.begin(), before_.pixels.end(),
            pixels.begin() +
                static_cast<std::ptrdiff_t>(static_cast<std::size_t>(before_.top - top) * width));
  before_.pixels = std::move(pixels);
  before_.top = top;
  before_.rows = end - top;
}

void Animation::add(const pc::Frame& picture, Centiseconds at, pc::RowSpan rows) {
  screen_width_ = std::max(screen_width_, picture.width);
  screen_height_ = std::max(screen_height_, picture.height);
  if (!pending_) {  // the first picture, on a screen that showed nothing
    pending_ = Pending{changed(current_, picture, rows), at};
    keep_before({0, 0});  // the screen that showed nothing
    current_.pixels.reserve(std::size_t{pc::Vga::MAX_FRAME_WIDTH} * pc::Vga::MAX_FRAME_HEIGHT);
    copy_rows(current_, picture, rows);
    return;
  }
  const Rectangle area = changed(current_, picture, rows);
  if (area.empty()) return;
  if (at - pending_->at < SHORTEST_DELAY) {
    // Too soon after the pending frame: this picture takes its place, from its time on. It can
    // differ from the picture before that only in the pending frame's rows and in `rows`.
    const Rectangle& pending = pending_->area;
    const pc::RowSpan both{std::min(rows.first, pending.top),
                           std::max(rows.last, pending.top + pending.height)};
    const Rectangle merged = changed_since_before(picture, both);
    if (!merged.empty()) {
      widen_before({merged.top, merged.top + merged.height});
      pending_->area = merged;
      copy_rows(current_, picture, rows);
      return;
    }
  }
  write_pending(at - pending_->at);
  // The pending frame's picture is the one before the next, needed only where the next changes
  // it, and only when the two are of one size.
  const bool same_size = current_.width == picture.width && current_.height == picture.height;
  keep_before(same_size ? pc::RowSpan{area.top, area.top + area.height} : pc::RowSpan{});
  copy_rows(current_, picture, rows);
  pending_ = Pending{area, at};
}

void Animation::finish(Centiseconds at) {
  if (!pending_) throw std::runtime_error("cannot encode the animation: no picture was shown");
  write_pending(at - pending_->at);
  pending_.reset();
  int error = 0;
  const int closed = EGifCloseFile(encoder_->gif, &error);
  encoder_->gif = nullptr;
  if (closed != GIF_OK) fail("closing", error);
  if (!encoder_->flush()) fail("writing", E_GIF_ERR_WRITE_FAILED);
  if (screen_width_ == first_.screen_width && screen_height_ == first_.screen_height) return;
  // The screen grew after the first frame was written: the file's beginning made again for the
  // screen as it is now, the first frame's pixels (read back from what was written) black where
  // it did not reach.
  GifBytes head;
  {
    Encoder encoder(head);
    std::vector<std::uint32_t> colours;
    std::uint8_t black = 0;
    read_first(encoder.indices, colours, black);
    open(encoder);
    put_frame(encoder, {0, 0, screen_width_, screen_height_}, colours, black, first_.delay, true);
    encoder.flush();
    encoder.writing = false;  // without the terminator
  }
  if (!output_.replace_head(first_.head.size(), head.bytes)) {
    throw std::runtime_error("cannot encode the animation: cannot write its beginning again");
  }
}

void Animation::read_first(std::vector<std::uint8_t>& indices, std::vector<std::uint32_t>& colours,
                           std::uint8_t& black) const {
  std::vector<std::uint8_t> file = first_.head;
  file.push_back(0x3B);  // the trailer, after the first frame
  struct Reader {
    const std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;
    static int read(GifFileType* gif, GifByteType* data, int length) {
      auto* reader = static_cast<Reader*>(gif->UserData);
      const std::size_t taken =
          std::min(static_cast<std::size_t>(length), reader->bytes.size() - reader->at);
      std::memcpy(data, reader->bytes.data() + reader->at, taken);
      reader->at += taken;
      return static_cast<int>(taken);
    }
  } reader{file};
  int error = 0;
  GifFileType* const gif = DGifOpen(&reader, Reader::read, &error);
  if (!gif) fail("reading the first frame", error);
  const bool read = DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0 && gif->SColorMap;
  error = gif->Error;
  if (read) {
    const SavedImage& image = gif->SavedImages[0];
    const auto width = static_cast<std::size_t>(screen_width_);
    const auto old_width = static_cast<std::size_t>(image.ImageDesc.Width);
    black = static_cast<std::uint8_t>(gif->SBackGroundColor);
    indices.assign(width * static_cast<std::size_t>(screen_height_), black);
    for (int y = 0; y < image.ImageDesc.Height; ++y) {
      std::copy_n(
          image.RasterBits + static_cast<std::size_t>(y) * old_width, old_width,
          indices.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * width));
    }
    // The table's colours, without the entries that only pad it to a power of two.
    int count = 0;
    for (int y = 0; y < image.ImageDesc.Height; ++y) {
      for (std::size_t x = 0; x < old_width; ++x) {
        count = std::max(count, image.RasterBits[static_cast<std::size_t>(y) * old_width + x] + 1);
      }
    }
    count = std::max(count, black + 1);
    colours.clear();
    for (int i = 0; i < count; ++i) {
      const GifColorType& colour = gif->SColorMap->Colors[i];
      colours.push_back(std::uint32_t{colour.Red} << 16 | std::uint32_t{colour.Green} << 8 |
                        colour.Blue);
    }
  }
  DGifCloseFile(gif, nullptr);
  if (!read) fail("reading the first frame", error);
}

void Animation::open(Encoder& encoder) {
  int error = 0;
  encoder.gif = EGifOpen(&encoder, Encoder::write, &error);
  if (!encoder.gif) fail("opening", error);
  EGifSetGifVersion(encoder.gif, true);
}

void Animation::write_pending(Centiseconds delay) {
  const bool first = !encoder_;
  if (first) {
    encoder_ = new Encoder(output_);
    open(*encoder_);
  }
  // The first frame covers the screen as it is known now.
  const Rectangle area = first ? Rectangle{0, 0, screen_width_, screen_height_} : pending_->area;
  std::vector<std::uint32_t> colours;
  const std::uint8_t black = index_frame(area, current_, encoder_->indices, colours, first);
  if (first) {
    first_ = First{{}, delay, area.width, area.height};
    encoder_->head = &first_.head;
  }
  put_frame(*encoder_, area, colours, black, delay, first);
  encoder_->head = nullptr;
}

std::uint8_t Animation::index_frame(const Rectangle& area, const pc::Frame& picture,
                                    std::vector<std::uint8_t>& indices,
                                    std::vector<std::uint32_t>& colours, bool first) {
  // The rectangle's pixels as indices into the frame's colour table; black outside the picture.
  const auto width = static_cast<std::size_t>(area.width);
  indices.resize(width * static_cast<std::size_t>(area.height));
  ColourTable table;
  std::optional<std::uint8_t> black;
  for (int y = 0; y < area.height; ++y) {
    const int py = area.top + y;
    GifPixelType* const line = indices.data() + static_cast<std::size_t>(y) * width;
    const std::uint32_t* const pixels =
        py < picture.height ? picture.pixels.data() + static_cast<std::size_t>(py) *
                                                          static_cast<std::size_t>(picture.width)
                            : nullptr;
    // The picture's part of the row, a run of one colour taking one look-up; then black.
    const int inside = pixels ? std::clamp(picture.width - area.left, 0, area.width) : 0;
    const std::uint32_t* const from = pixels ? pixels + area.left : nullptr;
    std::uint32_t colour = 0;
    GifPixelType index = 0;
    for (int x = 0; x < inside; ++x) {
      if (x == 0 || from[x] != colour) {
        colour = from[x];
        // A picture's colours come from the DAC's 256 entries: always a place for them.
        index = table.index_of(colour).value_or(0);
      }
      line[x] = index;
    }
    if (inside < area.width) {
      // Past 256 colours (a picture with all 256 and no black) the first colour stands in.
      if (!black) black = table.index_of(BLACK).value_or(0);
      std::fill(line + inside, line + area.width, *black);
    }
  }
  // The first frame's table is the screen's, with black, the background, where there is room.
  if (first && !black) black = table.index_of(BLACK).value_or(0);
  colours = table.colours();
  return black.value_or(0);
}

void Animation::put_frame(Encoder& encoder, const Rectangle& area,
                          const std::vector<std::uint32_t>& colours, std::uint8_t black,
                          Centiseconds delay, bool first) {
  GifFileType* const gif = encoder.gif;
  const int bits = code_size(colours.size());
  if (first) {
    ColorMapObject* const global = colour_map(colours);
    if (!global) throw std::runtime_error("cannot encode the animation: out of memory");
    const int put = EGifPutScreenDesc(gif, area.width, area.height, 8, black, global);
    GifFreeMapObject(global);
    if (put != GIF_OK) fail("the screen", gif->Error);
  }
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
  ColorMapObject* const map = first ? nullptr : colour_map(colours);
  if (!first && !map) throw std::runtime_error("cannot encode the animation: out of memory");
  const int described =
      EGifPutImageDesc(gif, area.left, area.top, area.width, area.height, false, map);
  if (map) GifFreeMapObject(map);
  if (described != GIF_OK) fail("a frame", gif->Error);
  // The pixels compressed here, handed to giflib as the raw blocks it writes as they are; the
  // code size the colour table's, as giflib takes it.
  encoder.codes.clear();
  encoder.lzw.compress(encoder.indices.data(), encoder.indices.size(), bits, encoder.codes);
  for (std::size_t at = 0; encoder.codes[at] != 0; at += encoder.codes[at] + 1u) {
    const GifByteType* const block = &encoder.codes[at];
    if ((at == 0 ? EGifPutCode(gif, bits, block) : EGifPutCodeNext(gif, block)) != GIF_OK) {
      fail("a frame's pixels", gif->Error);
    }
  }
  if (EGifPutCodeNext(gif, nullptr) != GIF_OK) fail("a frame's pixels", gif->Error);
  // A longer delay than the field holds: the rest in frames of one unchanged pixel, the top-left
  // one, which every frame's table holds at its index.
  if (delay > LONGEST_DELAY) {
    const std::uint8_t corner = encoder.indices[0];
    const std::uint32_t colour = colours[corner];
    encoder.indices.assign(1, 0);
    put_frame(encoder, {0, 0, 1, 1}, {colour}, 0, delay - LONGEST_DELAY, false);
  }
}

}  // namespace frontend
