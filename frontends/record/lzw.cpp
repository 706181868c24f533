#include "record/lzw.hpp"

namespace frontend {
namespace {

constexpr unsigned LARGEST_CODE = 4095;  // 12 bits

}  // namespace

void Lzw::begin(int bits, std::vector<std::uint8_t>& out) {
  // What the last frame left, emptied before the table takes this one's shape.
  for (std::size_t code = 0; code < used_count_; ++code) next_[used_[code]] = 0;
  used_count_ = 0;
  bits_ = bits;
  clear_ = 1u << bits;
  next_.resize(CODES << bits);
  out_ = &out;
  length_at_ = out.size();
  out.push_back(0);
  pending_bits_ = 0;
  pending_count_ = 0;
  started_ = false;
  reset();
  width_ = bits + 1;
  put(clear_);
}

// The table as it starts: the strings of one index, each a run of one.
void Lzw::reset() {
  for (std::size_t code = 0; code < used_count_; ++code) next_[used_[code]] = 0;
  used_count_ = 0;
  next_code_ = clear_ + 2;
  width_ = bits_ + 1;
  for (unsigned index = 0; index < clear_; ++index) {
    run_of_[index] = 1;
    run_index_[index] = static_cast<std::uint8_t>(index);
    runs_[index].assign(1, static_cast<std::uint16_t>(index));
  }
}

void Lzw::byte(std::uint8_t value) {
  std::vector<std::uint8_t>& out = *out_;
  if (out[length_at_] == 255) {
    length_at_ = out.size();
    out.push_back(0);
  }
  out.push_back(value);
  ++out[length_at_];
}

// Written as the code is: one bit wider once the next code to be assigned needs it.
void Lzw::put(unsigned code) {
  pending_bits_ |= static_cast<std::uint64_t>(code) << pending_count_;
  pending_count_ += width_;
  while (pending_count_ >= 8) {
    byte(static_cast<std::uint8_t>(pending_bits_));
    pending_bits_ >>= 8;
    pending_count_ -= 8;
  }
  if (next_code_ >= (1u << width_) && width_ < 12) ++width_;
}

// The extension becomes the next code, or the table starts afresh when it is full.
void Lzw::emit(unsigned current, unsigned index, std::uint32_t entry) {
  put(current);
  if (next_code_ >= LARGEST_CODE) {
    put(clear_);
    reset();
    return;
  }
  const auto code = static_cast<std::uint16_t>(next_code_++);
  next_[entry] = code;
  used_[used_count_++] = entry;
  // A run of one index made one longer.
  if (run_of_[current] != 0 && run_index_[current] == index) {
    run_of_[code] = static_cast<std::uint16_t>(run_of_[current] + 1);
    run_index_[code] = static_cast<std::uint8_t>(index);
    runs_[index].push_back(code);
  } else {
    run_of_[code] = 0;
  }
}

void Lzw::add(const std::uint8_t* indices, std::size_t count) {
  std::size_t i = 0;
  if (!started_ && count > 0) {
    current_ = indices[i++];
    started_ = true;
  }
  unsigned current = current_;
  while (i < count) {
    const unsigned index = indices[i];
    if (run_of_[current] != 0 && run_index_[current] == index) {
      // The string is a run of this index, and the run goes on for `left` more: the strings it
      // passes through are known without a look-up each, up to the longest run in the table.
      std::size_t stop = i + 1;
      while (stop < count && indices[stop] == index) ++stop;
      std::size_t left = stop - i;
      std::size_t length = run_of_[current];
      const std::vector<std::uint16_t>& runs = runs_[index];
      for (;;) {
        const std::size_t longest = runs.size();
        if (length + left <= longest) {
          current = runs[length + left - 1];
          break;
        }
        // To the longest run, which the next index does not extend: written, and one longer.
        left -= longest - length + 1;
        current = runs[longest - 1];
        emit(current, index, static_cast<std::uint32_t>(current) << bits_ | index);
        current = index;
        length = 1;
        if (left == 0) break;
      }
      i = stop;
      continue;
    }
    const std::uint32_t entry = static_cast<std::uint32_t>(current) << bits_ | index;
    if (const unsigned found = next_[entry]; found != 0) {
      current = found;
    } else {
      emit(current, index, entry);
      current = index;
    }
    ++i;
  }
  current_ = current;
}

void Lzw::end() {
  if (started_) put(current_);
  put(clear_ + 1);
  // The last bits (there is always one code at least), then the empty block.
  if (pending_count_ > 0) byte(static_cast<std::uint8_t>(pending_bits_));
  out_->push_back(0);
}

}  // namespace frontend
