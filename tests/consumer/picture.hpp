// What the checkers read: a consumer program's screenshot, decoded with libpng itself, and its
// standard output, apart from the project's code.
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace consumer {

// A 640 x 480 screenshot as 0xRRGGBB colours.
class Picture {
 public:
  static constexpr int WIDTH = 640, HEIGHT = 480;

  // The picture in `path`, or nullopt (with the reason on standard error) when it cannot be read
  // or is not 640 x 480.
  static std::optional<Picture> read(const char* path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
      std::fprintf(stderr, "cannot read %s: %s\n", path, image.message);
      return std::nullopt;
    }
    image.format = PNG_FORMAT_RGB;
    Picture picture;
    picture.rgb_.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb_.data(), 0, nullptr)) {
      std::fprintf(stderr, "cannot decode %s: %s\n", path, image.message);
      return std::nullopt;
    }
    if (image.width != WIDTH || image.height != HEIGHT) {
      std::fprintf(stderr, "%s is %ux%u, not 640x480\n", path, image.width, image.height);
      return std::nullopt;
    }
    return picture;
  }

  unsigned at(int x, int y) const {
    const unsigned char* p =
        &rgb_[3 * (static_cast<std::size_t>(y) * WIDTH + static_cast<std::size_t>(x))];
    return static_cast<unsigned>(p[0] << 16 | p[1] << 8 | p[2]);
  }

 private:
  std::vector<unsigned char> rgb_;
};

// The lines of the text file at `path`, without their line feeds; nullopt when it cannot be read.
inline std::optional<std::vector<std::string>> read_lines(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return std::nullopt;
  }
  std::vector<std::string> lines;
  std::string line;
  for (int c; (c = std::fgetc(file)) != EOF;) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  std::fclose(file);
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The 16 colours of the adapter's default palette in mode 12h, as 8-bit RGB: the 6-bit DAC values
// 00h, 15h, 2Ah and 3Fh shown as 00h, 55h, AAh and FFh.
inline constexpr unsigned STANDARD_COLOURS[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

}  // namespace consumer
