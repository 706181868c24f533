// check_ring <picture.png> [<standard output>]: exits 0 when the picture is the circle program's
// screen: 640 x 480, black but for a yellow (FFFF55h) ring of radius 100 around (320, 240) that
// passes through the four points 100 pixels from the centre along the axes; and the program wrote
// nothing on its standard output. Reads the PNG with libpng itself, apart from the project's code.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: check_ring <picture.png> [<standard output>]\n");
    return 2;
  }
  if (argc == 3) {
    std::FILE* output = std::fopen(argv[2], "rb");
    const bool empty = output != nullptr && std::fgetc(output) == EOF;
    if (output != nullptr) std::fclose(output);
    if (!empty) {
      std::fprintf(stderr, "check_ring: %s is missing or not empty\n", argv[2]);
      return 1;
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, argv[1])) {
    std::fprintf(stderr, "check_ring: cannot read %s: %s\n", argv[1], image.message);
    return 1;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    std::fprintf(stderr, "check_ring: cannot decode %s: %s\n", argv[1], image.message);
    return 1;
  }
  if (image.width != 640 || image.height != 480) {
    std::fprintf(stderr, "check_ring: %s is %ux%u, not 640x480\n", argv[1], image.width,
                 image.height);
    return 1;
  }
  int faults = 0, yellow = 0;
  auto colour = [&](int x, int y) {
    const unsigned char* p =
        &rgb[3 * (static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x))];
    return static_cast<unsigned>(p[0] << 16 | p[1] << 8 | p[2]);
  };
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const double distance = std::hypot(x - 320, y - 240);
      const unsigned c = colour(x, y);
      if (c == 0xFFFF55) {
        ++yellow;
        if (std::fabs(distance - 100) > 1.5 && faults++ < 5)
          std::fprintf(stderr, "check_ring: yellow at (%d, %d), %.1f from the centre\n", x, y,
                       distance);
      } else if (c != 0 && faults++ < 5) {
        std::fprintf(stderr, "check_ring: (%d, %d) is %06X, neither black nor yellow\n", x, y, c);
      }
    }
  }
  const int ends[4][2] = {{420, 240}, {220, 240}, {320, 140}, {320, 340}};
  for (const auto& end : ends) {
    if (colour(end[0], end[1]) != 0xFFFF55 && faults++ < 10)
      std::fprintf(stderr, "check_ring: (%d, %d) is not yellow\n", end[0], end[1]);
  }
  // A ring of radius 100 has about 2 pi 100 / sqrt(2) to 2 pi 100 pixels.
  if (yellow < 400 || yellow > 800) {
    std::fprintf(stderr, "check_ring: %d yellow pixels, not a ring of radius 100\n", yellow);
    ++faults;
  }
  if (faults) return 1;
  std::printf("check_ring: %s shows the yellow ring (%d pixels)\n", argv[1], yellow);
  return 0;
}
