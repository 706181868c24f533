// PNG files of frames.
#pragma once

#include <filesystem>

#include "pc/vga/vga.hpp"

namespace frontend {

// Writes `frame` as an 8-bit RGB PNG. Throws std::runtime_error naming the file when it cannot.
void write_png(const std::filesystem::path& path, const pc::Frame& frame);

// Reads an 8-bit RGB or RGBA PNG into a frame. Throws std::runtime_error when it cannot.
pc::Frame read_png(const std::filesystem::path& path);

}  // namespace frontend
