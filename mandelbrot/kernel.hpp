// What the vector kernels share: the walk over the grid, a few groups of points in flight at a
// time, and the scalar help they call for the rare cases.
//
// The kernels' files are built for their own instruction sets, so nothing here or there may be an
// inline function that another file also instantiates (the linker would keep one copy, perhaps the
// one built for AVX2): the walk is instantiated only with a kernel's own group type, made from
// vector_kernel.hpp with the kernel's Lanes type, which lives in an unnamed namespace; and the help
// is defined out of line in counts.cpp, built for the baseline CPU.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace mandelbrot::detail {

// Iterations between the values of z kept for comparison (CYCLE_WINDOW in counts.hpp, which the
// kernels' files may not include).
inline constexpr unsigned CYCLE_WINDOW = 16;

// The counts of the n points (re[i], im), one at a time with the exact scalar arithmetic, at
// most `limit`.
void scalar_counts(const float* re, float im, std::size_t n, std::uint32_t* counts,
                   bool detect_cycles, int limit) noexcept;
// The same in double precision (double_escape_count).
void scalar_counts(const double* re, double im, std::size_t n, std::uint32_t* counts,
                   bool detect_cycles, int limit) noexcept;

// out[i] := (x[i] * x[i] - y[i] * y[i]) + cr[i]: the real part of z * z + c with the product
// rounded through the 64-bit intermediate, for i < n.
void exact_real_parts(const float* x, const float* y, const float* cr, float* out,
                      std::size_t n) noexcept;

// A vector kernel's entry points: grid_counts and double_grid_counts, the counts of the grid
// (re[i], im[j]), row by row, as mandelbrot::grid_counts; iterate, next_x[i], next_y[i] := z * z +
// c for z = (x[i], y[i]), c = (cr[i], ci[i]), i < n, through the kernel's vector arithmetic (for
// the tests).
struct VectorKernelEntries {
  void (*grid_counts)(const float* re, std::size_t width, const float* im, std::size_t height,
                      std::uint32_t* counts, bool detect_cycles, int limit) noexcept;
  void (*double_grid_counts)(const double* re, std::size_t width, const double* im,
                             std::size_t height, std::uint32_t* counts, bool detect_cycles,
                             int limit) noexcept;
  void (*iterate)(const float* x, const float* y, const float* cr, const float* ci, float* next_x,
                  float* next_y, std::size_t n) noexcept;
};
extern const VectorKernelEntries SSE2_KERNEL;  // counts_sse2.cpp
extern const VectorKernelEntries AVX2_KERNEL;  // counts_avx2.cpp

// Feeds the points of the grid to Group, LANES neighbours of a row at a time, and collects the
// counts. Group provides:
//   Real (float or double); static constexpr std::size_t LANES; static constexpr bool
//   DETECT_CYCLES;
//   bool load(const Real* re, Real im, int limit)
//                                         the next points (LANES of them) and the iteration
//                                         limit, or false when one of them needs the scalar path
//                                         (see the kernels);
//   bool advance()                        one iteration; false once every lane has its count;
//   void keep()                           (with DETECT_CYCLES) z becomes the value that later
//                                         values are compared with, bit for bit;
//   void store(std::uint32_t* counts)     the LANES counts.
// IN_FLIGHT groups run side by side, each iteration of one independent of the others', so that the
// processor overlaps their long chains of dependent operations; a group that finishes takes the
// next points at once. With DETECT_CYCLES, every group keeps its z every CYCLE_WINDOW rounds:
// so each keeps every CYCLE_WINDOW of its own iterations, and one counter, whose branch the
// processor predicts, does it for all.
template <class Group, std::size_t IN_FLIGHT>
class GridWalk {
  using Real = typename Group::Real;

 public:
  GridWalk(const Real* re, std::size_t width, const Real* im, std::size_t height,
           std::uint32_t* counts, int limit)
      : re_(re), width_(width), im_(im), height_(height), counts_(counts), limit_(limit) {}

  void run() noexcept { run(std::make_index_sequence<IN_FLIGHT>()); }

 private:
  template <std::size_t... I>
  void run(std::index_sequence<I...>) noexcept {
    Group groups[IN_FLIGHT];
    Slot slots[IN_FLIGHT];
    bool live[IN_FLIGHT];
    bool any_live = false;
    unsigned rounds = 0;
    ((live[I] = next(groups[I], slots[I]), any_live = any_live || live[I]), ...);
    while (any_live) {
      // Every live group one iteration further, until one of them is done.
      bool running[IN_FLIGHT];
      bool all_running;
      do {
        all_running = true;
        ((running[I] = !live[I] || groups[I].advance(), all_running = all_running && running[I]),
         ...);
        if constexpr (Group::DETECT_CYCLES) {
          if (++rounds % CYCLE_WINDOW == 0) (groups[I].keep(), ...);
        }
      } while (all_running);
      any_live = false;
      (
          [&] {
            if (!running[I]) {
              finish(groups[I], slots[I]);
              live[I] = next(groups[I], slots[I]);
            }
            any_live = any_live || live[I];
          }(),
          ...);
    }
  }

  static constexpr std::size_t LANES = Group::LANES;

  // Where a group's counts go.
  struct Slot {
    std::uint32_t* counts = nullptr;
    std::size_t lanes = 0;
  };

  // Loads the next points that the vectors can take into `group`; points they cannot take are
  // counted on the way with the scalar path. False when the grid is done.
  bool next(Group& group, Slot& slot) noexcept {
    while (row_ < height_) {
      const std::size_t lanes = width_ - column_ < LANES ? width_ - column_ : LANES;
      const Real* re = re_ + column_;
      const Real im = im_[row_];
      std::uint32_t* counts = counts_ + row_ * width_ + column_;
      column_ += lanes;
      if (column_ == width_) {
        column_ = 0;
        ++row_;
      }
      Real padded[LANES];
      if (lanes < LANES) {  // the end of a row: the last point fills the spare lanes
        for (std::size_t i = 0; i < LANES; ++i) padded[i] = re[i < lanes ? i : lanes - 1];
        re = padded;
      }
      if (group.load(re, im, limit_)) {
        slot = {counts, lanes};
        return true;
      }
      scalar_counts(re, im, lanes, counts, Group::DETECT_CYCLES, limit_);
    }
    return false;
  }

  static void finish(const Group& group, const Slot& slot) noexcept {
    if (slot.lanes == LANES) {
      group.store(slot.counts);
      return;
    }
    std::uint32_t counts[LANES];
    group.store(counts);
    for (std::size_t i = 0; i < slot.lanes; ++i) slot.counts[i] = counts[i];
  }

  const Real* re_;
  std::size_t width_;
  const Real* im_;
  std::size_t height_;
  std::uint32_t* counts_;
  int limit_;
  std::size_t row_ = 0;
  std::size_t column_ = 0;
};

}  // namespace mandelbrot::detail
