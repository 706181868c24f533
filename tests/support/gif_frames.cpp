#include "support/gif_frames.hpp"

#include <gif_lib.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace test {

Animation decode_gif(const std::filesystem::path& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) throw std::runtime_error("cannot open " + path.string() + ": " + GifErrorString(error));
  const std::unique_ptr<GifFileType, void (*)(GifFileType*)> closing(
      gif, [](GifFileType* file) { DGifCloseFile(file, nullptr); });
  if (DGifSlurp(gif) != GIF_OK) {
    throw std::runtime_error("cannot read " + path.string() + ": " + GifErrorString(gif->Error));
  }
  Animation animation;
  animation.width = gif->SWidth;
  animation.height = gif->SHeight;
  animation.global_colour_table = gif->SColorMap != nullptr;
  if (gif->SColorMap && gif->SBackGroundColor < gif->SColorMap->ColorCount) {
    const GifColorType colour = gif->SColorMap->Colors[gif->SBackGroundColor];
    animation.background =
        std::uint32_t{colour.Red} << 16 | std::uint32_t{colour.Green} << 8 | colour.Blue;
  }
  const auto application = [](const ExtensionBlock* blocks, int count) {
    for (int i = 0; i < count; ++i) {
      if (blocks[i].Function == APPLICATION_EXT_FUNC_CODE) return true;
    }
    return false;
  };
  animation.loops = application(gif->ExtensionBlocks, gif->ExtensionBlockCount);
  pc::Frame screen{gif->SWidth, gif->SHeight,
                   std::vector<std::uint32_t>(static_cast<std::size_t>(gif->SWidth) *
                                              static_cast<std::size_t>(gif->SHeight))};
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    animation.loops =
        animation.loops || application(image.ExtensionBlocks, image.ExtensionBlockCount);
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    if (DGifSavedExtensionToGCB(gif, i, &control) != GIF_OK) control.DelayTime = 0;
    if (control.DisposalMode != DISPOSE_DO_NOT) animation.every_frame_stays = false;
    const ColorMapObject* map =
        image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    if (!map) throw std::runtime_error("a frame without colours in " + path.string());
    const GifImageDesc& at = image.ImageDesc;
    for (int y = 0; y < at.Height; ++y) {
      for (int x = 0; x < at.Width; ++x) {
        const int index = image.RasterBits[static_cast<std::size_t>(y * at.Width + x)];
        if (index == control.TransparentColor) continue;
        if (index >= map->ColorCount) throw std::runtime_error("an index past the colours");
        const GifColorType colour = map->Colors[index];
        const int sx = at.Left + x, sy = at.Top + y;
        if (sx >= screen.width || sy >= screen.height) continue;
        screen.pixels[static_cast<std::size_t>(sy * screen.width + sx)] =
            std::uint32_t{colour.Red} << 16 | std::uint32_t{colour.Green} << 8 | colour.Blue;
      }
    }
    animation.frames.push_back({screen, control.DelayTime, at.Left, at.Top, at.Width, at.Height});
  }
  return animation;
}

pc::Frame top_left(const pc::Frame& screen, int width, int height) {
  pc::Frame picture{width, height, {}};
  for (int y = 0; y < height && y < screen.height; ++y) {
    for (int x = 0; x < width && x < screen.width; ++x) {
      picture.pixels.push_back(screen.pixels[static_cast<std::size_t>(y * screen.width + x)]);
    }
  }
  return picture;
}

bool black_outside(const pc::Frame& screen, int width, int height) {
  for (int y = 0; y < screen.height; ++y) {
    for (int x = 0; x < screen.width; ++x) {
      if ((x >= width || y >= height) &&
          screen.pixels[static_cast<std::size_t>(y * screen.width + x)] != 0) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace test
