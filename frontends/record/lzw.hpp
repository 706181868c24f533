// The GIF's LZW compression of a frame's colour indices: the code stream giflib's encoder makes
// (a clear code first; codes one bit wider as soon as the next code to be assigned needs it; a
// clear code, and a fresh table, when the table's 4 096 codes are taken; the last code, the end
// code), in the sub-blocks of at most 255 bytes a GIF holds, each after its length, and the empty
// block that ends them.
//
// giflib finds each string through a hash table; here a string's extension by an index is one
// look-up in a table of (code, index) pairs, and along a run of one index, the strings the greedy
// parse passes through are known from the runs the table holds, without a look-up a pixel: the
// frames of a recording are mostly such runs. The tests hold the result to giflib's bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace frontend {

class Lzw {
 public:
  // Starts a frame's codes, appended to `out`, for indices below 1 << `bits`, the minimum code
  // size (2 to 8): the bytes that follow the code size byte in a GIF.
  void begin(int bits, std::vector<std::uint8_t>& out);
  // The frame's next `count` indices.
  void add(const std::uint8_t* indices, std::size_t count);
  // The frame's last codes and the empty block.
  void end();

  // All of a frame at once.
  void compress(const std::uint8_t* indices, std::size_t count, int bits,
                std::vector<std::uint8_t>& out) {
    begin(bits, out);
    add(indices, count);
    end();
  }

 private:
  static constexpr std::size_t CODES = 4096;

  void put(unsigned code);
  // `current` written, as the string that `index` does not extend (table entry `entry`).
  void emit(unsigned current, unsigned index, std::uint32_t entry);
  void reset();
  void byte(std::uint8_t value);

  // next_[code << bits | index]: the code of that string extended by the index, 0 for none.
  std::vector<std::uint16_t> next_;
  // The entries of next_ set since the table was last cleared, one a code.
  std::array<std::uint32_t, CODES> used_{};
  std::size_t used_count_ = 0;
  // The strings that are runs of one index: for each code, the length of the run it stands for
  // (0 for a string that is none) and its index; for each index, the codes of its runs by length
  // (runs_[index][length - 1]), the longest last.
  std::array<std::uint16_t, CODES> run_of_{};
  std::array<std::uint8_t, CODES> run_index_{};
  std::array<std::vector<std::uint16_t>, 256> runs_;

  int bits_ = 2;
  unsigned clear_ = 4, next_code_ = 6;
  int width_ = 3;
  unsigned current_ = 0;
  bool started_ = false;  // current_ holds the string so far
  // The code stream: codes packed least significant bit first into sub-blocks of 255 bytes.
  std::vector<std::uint8_t>* out_ = nullptr;
  std::size_t length_at_ = 0;
  std::uint64_t pending_bits_ = 0;
  int pending_count_ = 0;
};

}  // namespace frontend
