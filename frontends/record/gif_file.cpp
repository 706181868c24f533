#include "record/gif_file.hpp"

#include <algorithm>

namespace frontend {
namespace {

constexpr std::uint64_t BLOCK = std::uint64_t{1} << 16;

}  // namespace

bool GifFile::append(const std::uint8_t* data, std::size_t size) {
  if (!file_.write(data, size)) return false;
  size_ += size;
  return true;
}

bool GifFile::replace_head(std::size_t replaced, const std::vector<std::uint8_t>& head) {
  if (replaced > size_) return false;
  std::vector<std::uint8_t> block(BLOCK);
  const std::uint64_t tail = size_ - replaced;
  const auto move = [&](std::uint64_t from, std::uint64_t to, std::uint64_t length) {
    return file_.read_at(block.data(), length, from) && file_.write_at(block.data(), length, to);
  };
  if (head.size() > replaced) {
    // Later: from the end back, so that no byte is overwritten before it moved.
    const std::uint64_t by = head.size() - replaced;
    for (std::uint64_t left = tail; left > 0;) {
      const std::uint64_t length = std::min(left, BLOCK);
      left -= length;
      if (!move(replaced + left, replaced + left + by, length)) return false;
    }
  } else if (head.size() < replaced) {
    const std::uint64_t by = replaced - head.size();
    for (std::uint64_t done = 0; done < tail;) {
      const std::uint64_t length = std::min(tail - done, BLOCK);
      if (!move(replaced + done, replaced + done - by, length)) return false;
      done += length;
    }
  }
  size_ = size_ - replaced + head.size();
  return file_.write_at(head.data(), head.size(), 0) && file_.resize(size_);
}

}  // namespace frontend
