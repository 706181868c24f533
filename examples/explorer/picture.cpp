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

// Threads kept from one picture to the next, asleep between them: starting threads for every
// picture and waiting for each to end costs more than a small picture, where the system is busy.
// A picture is offered to `helpers` of them, who work on its bands until none is left; when it
// is withdrawn, those still on a band end there, and the picture waits for them.
class Pool {
 public:
  static Pool& instance() {
    static Pool pool;
    return pool;
  }

  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    offered_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  // Offers `bands` to `helpers` threads, started as needed (fewer when the system has no more).
  void offer(Bands& bands, int helpers) {
    {
      const std::lock_guard lock(mutex_);
      try {
        while (static_cast<int>(threads_.size()) < helpers)
          threads_.emplace_back([this] { serve(); });
      } catch (const std::system_error&) {  // no more threads: those there are do the work
      }
      job_ = &bands;
      ++offers_;
      wanted_ = helpers;
      joined_ = 0;
    }
    offered_.notify_all();
  }

  // Withdraws the picture: it is abandoned, and this returns once no thread works on it.
  void withdraw(Bands& bands) {
    bands.abandon();
    std::unique_lock lock(mutex_);
    job_ = nullptr;
    left_.wait(lock, [this] { return inside_ == 0; });
  }

 private:
  Pool() = default;

  void serve() {
    std::unique_lock lock(mutex_);
    std::uint64_t seen = 0;  // the last offer this thread took
    for (;;) {
      offered_.wait(lock, [&] { return stop_ || (job_ && offers_ != seen && joined_ < wanted_); });
      if (stop_) return;
      Bands& bands = *job_;
      seen = offers_;
      ++joined_;
      ++inside_;
      lock.unlock();
      while (bands.work()) {
      }
      lock.lock();
      if (--inside_ == 0) left_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable offered_, left_;
  std::vector<std::thread> threads_;
  Bands* job_ = nullptr;      // the picture on offer
  std::uint64_t offers_ = 0;  // pictures offered so far
  int wanted_ = 0;            // threads it takes
  int joined_ = 0;            // threads that took it
  int inside_ = 0;            // threads working on a picture
  bool stop_ = false;
};

// Runs the picture's bands on `threads` threads (the calling one among them), handing each to
// `band` in order.
void run_bands(Bands& bands, int threads, const BandDone& band) {
  struct Offer {
    Bands& bands;
    bool pooled;
    ~Offer() {
      if (pooled) Pool::instance().withdraw(bands);
    }
  } const offer{bands, threads > 1};
  if (offer.pooled) Pool::instance().offer(bands, threads - 1);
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

bool draw_picture(const View& view, Precision precision, int threads,
                  const std::function<bool()>& stop) {
  bool complete = true;
  picture_bands(view, precision, threads, [&](int top, std::span<const std::uint32_t> counts) {
    std::size_t i = 0;
    for (int y = top; y < top + BAND_ROWS; ++y) {
      for (int x = 0; x < mandelbrot::SCREEN_WIDTH; ++x) {
        VGA_GRAPHICS::PUT_PIXEL(x, y, static_cast<VGA_GRAPHICS::COLOR>(counts[i++] % 16));
      }
      if (y + 1 < PICTURE_ROWS && stop && stop()) {
        complete = false;
        return false;
      }
    }
    return true;
  });
  return complete;
}

}  // namespace explorer
