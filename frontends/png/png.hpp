// PNG files of frames.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "pc/vga/vga.hpp"

namespace frontend {

// `frame` encoded as an 8-bit RGB PNG. Throws std::runtime_error for an empty frame.
std::vector<std::uint8_t> encode_png(const pc::Frame& frame);

// Writes `frame` as an 8-bit RGB PNG to `path`, safely (see output/output_file.hpp): a regular
// file is replaced only by a complete picture, a failure leaves what stood at the path as it was,
// a device or FIFO is written as a stream. Throws std::runtime_error with a one-line message
// naming the path (escaped) and the system's reason when it cannot.
void write_png(const std::filesystem::path& path, const pc::Frame& frame);

// Writes `frame` as a PNG under `path` only when nothing stands there: false, and nothing written,
// when the name is taken (also by a dangling link); an existing file is never overwritten, also
// when another process creates it meanwhile. Throws std::runtime_error like write_png otherwise.
bool write_png_new(const std::filesystem::path& path, const pc::Frame& frame);

// Reads an 8-bit RGB or RGBA PNG into a frame. Throws std::runtime_error when it cannot.
pc::Frame read_png(const std::filesystem::path& path);

}  // namespace frontend
