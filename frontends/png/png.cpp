#include "png/png.hpp"

#include <png.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "output/message.hpp"
#include "output/output_file.hpp"
#include "shape.hpp"

namespace frontend {

namespace {

void append_big_endian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (const int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The pHYs chunk that records a pixel's shape: pixels per unit across and down, the unit unknown
// (only the ratio counts). A pixel `aspect.height` tall for `aspect.width` wide makes
// `aspect.height` pixels a unit across and `aspect.width` a unit down.
std::vector<std::uint8_t> physical_dimensions(PixelAspect aspect) {
  std::vector<std::uint8_t> chunk;
  append_big_endian(chunk, 9);
  const std::array<std::uint8_t, 4> type = {'p', 'H', 'Y', 's'};
  chunk.insert(chunk.end(), type.begin(), type.end());
  append_big_endian(chunk, static_cast<std::uint32_t>(aspect.height));
  append_big_endian(chunk, static_cast<std::uint32_t>(aspect.width));
  chunk.push_back(0);
  const auto crc =
      crc32(crc32(0, nullptr, 0), chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
  append_big_endian(chunk, static_cast<std::uint32_t>(crc));
  return chunk;
}

// The PNG signature and the IHDR chunk: 8 + 4 + 4 + 13 + 4 bytes; pHYs goes after them.
constexpr std::size_t AFTER_HEADER = 33;

}  // namespace

std::vector<std::uint8_t> encode_png(const pc::Frame& frame) {
  const auto count = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
  if (frame.width <= 0 || frame.height <= 0 || frame.pixels.size() < count) {
    throw std::runtime_error("cannot encode an empty picture");
  }
  std::vector<std::uint8_t> rgb(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t pixel = frame.pixels[i];
    rgb[3 * i] = static_cast<std::uint8_t>(pixel >> 16);
    rgb[3 * i + 1] = static_cast<std::uint8_t>(pixel >> 8);
    rgb[3 * i + 2] = static_cast<std::uint8_t>(pixel);
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(frame.width);
  image.height = static_cast<png_uint_32>(frame.height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  std::vector<std::uint8_t> png;
  if (png_image_write_get_memory_size(image, size, 0, rgb.data(), 0, nullptr)) {
    png.resize(size);
    if (png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr)) {
      png.resize(size);
      // Square pixels need no pHYs; any other shape is recorded (libpng's simplified writer
      // writes no pHYs of its own).
      const PixelAspect aspect = pixel_aspect(frame.width, frame.height);
      if (aspect != PixelAspect{}) {
        const std::vector<std::uint8_t> chunk = physical_dimensions(aspect);
        png.insert(png.begin() + AFTER_HEADER, chunk.begin(), chunk.end());
      }
      return png;
    }
  }
  const std::string reason = image.message;
  png_image_free(&image);
  throw std::runtime_error("cannot encode the picture: " + reason);
}

namespace {

[[noreturn]] void cannot_write(const OutputFile& file) {
  throw std::runtime_error("cannot write '" + printable(file.path().string()) +
                           "': " + file.reason());
}

}  // namespace

void write_png(const std::filesystem::path& path, const pc::Frame& frame) {
  const std::vector<std::uint8_t> png = encode_png(frame);
  OutputFile file(path);
  if (!file.write(png.data(), png.size()) || !file.commit()) cannot_write(file);
}

bool write_png_new(const std::filesystem::path& path, const pc::Frame& frame) {
  const std::vector<std::uint8_t> png = encode_png(frame);
  OutputFile file(path, OutputFile::Mode::create_new);
  if (file.write(png.data(), png.size()) && file.commit()) return true;
  if (file.exists()) return false;
  cannot_write(file);
}

pc::Frame read_png(const std::filesystem::path& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    throw std::runtime_error("cannot read '" + printable(path.string()) + "'" + ": " +
                             image.message);
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    const std::string reason = image.message;
    png_image_free(&image);
    throw std::runtime_error("cannot read '" + printable(path.string()) + "'" + ": " + reason);
  }
  pc::Frame frame;
  frame.width = static_cast<int>(image.width);
  frame.height = static_cast<int>(image.height);
  const std::size_t count = std::size_t{image.width} * image.height;
  frame.pixels.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    frame.pixels[i] =
        std::uint32_t{rgb[3 * i]} << 16 | std::uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
  }
  return frame;
}

}  // namespace frontend
