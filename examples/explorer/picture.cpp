#include "explorer/picture.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "mandelbrot/counts.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace explorer {
namespace {

constexpr int BANDS = PICTURE_ROWS / BAND_ROWS;
constexpr std::size_t BAND_COUNTS = std::size_t{mandelbrot::SCREEN_WIDTH} * BAND_ROWS;

// The bands of one picture: each taken by one thread, in order from the top, and marked done
// when its counts are in.
class Bands {
 public:
  template <class Grid>
  Bands(const Grid& grid, int limit)
      : count_band_([&grid, limit, this](int band) {
          const auto top = static_cast<std::size_t>(band * BAND_ROWS);
          mandelbrot::grid_counts(std::span(grid.re), std::span(grid.im).subspan(top, BAND_ROWS),
                                  counts(band), mandelbrot::fastest_kernel(),
                                  mandelbrot::Cycles::DETECT, limit);
        }) {}

  std::span<std::uint32_t> counts(int band) {
    return std::span(counts_).subspan(static_cast<std::size_t>(band) * BAND_COUNTS, BAND_COUNTS);
  }

  // Works out the next band nobody has taken; false when none is left or the picture is
  // abandoned.
  bool work() {
    if (abandoned_.load(std::memory_order_relaxed)) return false;
    const int band = next_.fetch_add(1, std::memory_order_relaxed);
    if (band >= BANDS) return false;
    count_band_(band);
    {
      const std::lock_guard lock(mutex_);
      done_[static_cast<std::size_t>(band)] = true;
    }
    band_done_.notify_all();
    return true;
  }

  // Waits until `band` is done, working on the bands nobody has taken meanwhile.
  void wait_for(int band) {
    const auto done = [this, band] { return done_[static_cast<std::size_t>(band)]; };
    do {
      const std::lock_guard lock(mutex_);
      if (done()) return;
    } while (work());
    std::unique_lock lock(mutex_);
    band_done_.wait(lock, done);
  }

  void abandon() { abandoned_.store(true, std::memory_order_relaxed); }

 private:
  std::function<void(int band)> count_band_;
  std::atomic<int> next_{0};
  std::atomic<bool> abandoned_{false};
  std::mutex mutex_;
  std::condition_variable band_done_;
  std::array<bool, BANDS> done_{};  // under mutex_
  std::vector<std::uint32_t> counts_ = std::vector<std::uint32_t>(BAND_COUNTS * BANDS);
};

// Threads that work on the bands until none is left; when they go, the picture is abandoned and
// they end at the band they are on.
class Helpers {
 public:
  Helpers(Bands& bands, int count) : bands_(bands) {
    try {
      for (int t = 0; t < count; ++t) {
        threads_.emplace_back([&bands] {
          while (bands.work()) {
          }
        });
      }
    } catch (const std::system_error&) {  // no more threads: those there are do the work
    }
  }
  Helpers(const Helpers&) = delete;
  Helpers& operator=(const Helpers&) = delete;
  ~Helpers() {
    bands_.abandon();
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  Bands& bands_;
  std::vector<std::thread> threads_;
};

// Runs the picture's bands on `threads` threads, handing each to `band` in order.
void run_bands(Bands& bands, int threads, const BandDone& band) {
  const Helpers helpers(bands, threads - 1);
  for (int b = 0; b < BANDS; ++b) {
    bands.wait_for(b);
    if (!band(b * BAND_ROWS, bands.counts(b))) return;
  }
}

}  // namespace

int picture_threads() {
#ifdef __EMSCRIPTEN__
  return 1;
#else
  const unsigned processors = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(processors, 1u, 64u));
#endif
}

void picture_bands(const View& view, Precision precision, int threads, const BandDone& band) {
  if (precision == Precision::single) {
    const SingleGrid grid = single_grid(window_of(view));
    Bands bands(grid, view.iterations);
    run_bands(bands, threads, band);
  } else {
    const DoubleGrid grid = double_grid(view);
    Bands bands(grid, view.iterations);
    run_bands(bands, threads, band);
  }
}

void draw_picture(const View& view, Precision precision, int threads) {
  picture_bands(view, precision, threads, [](int top, std::span<const std::uint32_t> counts) {
    std::size_t i = 0;
    for (int y = top; y < top + BAND_ROWS; ++y) {
      for (int x = 0; x < mandelbrot::SCREEN_WIDTH; ++x) {
        VGA_GRAPHICS::PUT_PIXEL(x, y, static_cast<VGA_GRAPHICS::COLOR>(counts[i++] % 16));
      }
    }
    return true;
  });
}

}  // namespace explorer
