#include "png/png.hpp"

#include <png.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace frontend {

void write_png(const std::filesystem::path& path, const pc::Frame& frame) {
  const auto count = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
  if (frame.width <= 0 || frame.height <= 0 || frame.pixels.size() < count) {
    throw std::runtime_error("cannot write an empty picture to " + path.string());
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
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
    const std::string reason = image.message;
    png_image_free(&image);
    throw std::runtime_error("cannot write " + path.string() + ": " + reason);
  }
}

pc::Frame read_png(const std::filesystem::path& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    throw std::runtime_error("cannot read " + path.string() + ": " + image.message);
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    const std::string reason = image.message;
    png_image_free(&image);
    throw std::runtime_error("cannot read " + path.string() + ": " + reason);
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
