// VGA_RECORD's file: an animation's bytes written to the output's temporary file as they are
// made, and the file's beginning rewritten in place when the animation asks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "output/output_file.hpp"
#include "record/animation.hpp"

namespace frontend {

class GifFile final : public GifOutput {
 public:
  // `file` must be rewritable() and outlive this.
  explicit GifFile(OutputFile& file) : file_(file) {}

  bool append(const std::uint8_t* data, std::size_t size) override;
  // What follows the head is moved in blocks, read back from the file: memory stays the same
  // however long the file is.
  bool replace_head(std::size_t replaced, const std::vector<std::uint8_t>& head) override;

 private:
  OutputFile& file_;
  std::uint64_t size_ = 0;
};

}  // namespace frontend
