// The viewer's hot path: the whole DRAW_MANDELBROT on the modelled PC beside the picture's counts
// alone; the counts through each kernel of the renderer, beside the plain exact scalar loop and two
// inexact 8-lane AVX2 float loops, one vector at a time and four in flight (the speed of light for
// the loop); and the product kernel, through
// doubles only (Portable) and through the x87 (X87).
#include <benchmark/benchmark.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "mandelbrot/counts.hpp"
#include "mandelbrot/mandelbrot.hpp"
#include "pc/pc.hpp"
#include "vga_graphics/platform.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace {

constexpr float RE_MIN = -2.2f, RE_MAX = 1.2f, IM_MIN = -1.6f, IM_MAX = 1.6f;
constexpr int PIXELS = mandelbrot::SCREEN_WIDTH * mandelbrot::SCREEN_HEIGHT;

// The whole picture: 307200 points, 307200 PUT_PIXEL calls on a headless machine.
void BM_DrawMandelbrot(benchmark::State& state) {
  pc::Pc machine;
  VGA_GRAPHICS::platform::attach(&machine);
  VGA_GRAPHICS::INIT_VGA();
  for (auto _ : state) mandelbrot::DRAW_MANDELBROT(RE_MIN, RE_MAX, IM_MIN, IM_MAX);
  VGA_GRAPHICS::CLOSE_VGA();
  VGA_GRAPHICS::platform::attach(nullptr);
  state.SetItemsProcessed(state.iterations() * PIXELS);
}
BENCHMARK(BM_DrawMandelbrot)->Unit(benchmark::kMillisecond);

// The picture's counts as the renderer works them out, through one kernel, with or without the
// cycle shortcut; the program uses the fastest kernel with the shortcut.
void BM_PictureCounts(benchmark::State& state, mandelbrot::Kernel kernel,
                      mandelbrot::Cycles cycles) {
  if (!mandelbrot::kernel_available(kernel)) {
    state.SkipWithError(
        (std::string("this CPU or build has no ") + mandelbrot::kernel_name(kernel) + " kernel")
            .c_str());
    return;
  }
  std::vector<std::uint32_t> counts(PIXELS);
  for (auto _ : state) {
    mandelbrot::picture_counts(RE_MIN, RE_MAX, IM_MIN, IM_MAX, counts, kernel, cycles);
    benchmark::DoNotOptimize(counts.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * PIXELS);
  state.SetLabel(kernel == mandelbrot::fastest_kernel() && cycles == mandelbrot::Cycles::DETECT
                     ? "the program's choice"
                     : "");
}
BENCHMARK_CAPTURE(BM_PictureCounts, scalar, mandelbrot::Kernel::SCALAR, mandelbrot::Cycles::DETECT)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PictureCounts, sse2, mandelbrot::Kernel::SSE2, mandelbrot::Cycles::DETECT)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PictureCounts, avx2, mandelbrot::Kernel::AVX2, mandelbrot::Cycles::DETECT)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PictureCounts, scalar_following_cycles, mandelbrot::Kernel::SCALAR,
                  mandelbrot::Cycles::FOLLOW)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PictureCounts, sse2_following_cycles, mandelbrot::Kernel::SSE2,
                  mandelbrot::Cycles::FOLLOW)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PictureCounts, avx2_following_cycles, mandelbrot::Kernel::AVX2,
                  mandelbrot::Cycles::FOLLOW)
    ->Unit(benchmark::kMillisecond);

// The plain exact scalar loop: one point after another, every orbit to its end.
template <class Arithmetic>
void BM_PictureCountsPlainScalar(benchmark::State& state) {
  std::vector<std::uint32_t> counts(PIXELS);
  for (auto _ : state) {
    mandelbrot::for_each_point<Arithmetic>(
        RE_MIN, RE_MAX, IM_MIN, IM_MAX, [&](int x, int y, mandelbrot::Complex c) {
          counts[static_cast<std::size_t>(y * mandelbrot::SCREEN_WIDTH + x)] =
              static_cast<std::uint32_t>(mandelbrot::escape_count<Arithmetic>(c));
        });
    benchmark::DoNotOptimize(counts.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * PIXELS);
}
BENCHMARK(BM_PictureCountsPlainScalar<mandelbrot::Portable>)->Unit(benchmark::kMillisecond);
#if MANDELBROT_HAVE_X87
BENCHMARK(BM_PictureCountsPlainScalar<mandelbrot::X87>)->Unit(benchmark::kMillisecond);
#endif

#if defined(__x86_64__)
// The inexact baselines: eight neighbouring points of a row per vector, z*z + c in single
// precision (so not exact: its counts differ from the renderer's near the border of the set),
// every orbit to its end, the same box and counts. With one vector at a time each iteration waits
// for the one before (latency-bound); the speed of light for this loop keeps several vectors in
// flight, below.
__attribute__((target("avx2"))) void inexact_float8_counts(const float* re, const float* im,
                                                           std::uint8_t* counts) {
  const __m256 limit = _mm256_set1_ps(mandelbrot::ESCAPE_LIMIT);
  const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
  for (int y = 0; y < mandelbrot::SCREEN_HEIGHT; ++y) {
    const __m256 ci = _mm256_set1_ps(im[y]);
    for (int x = 0; x < mandelbrot::SCREEN_WIDTH; x += 8) {
      const __m256 cr = _mm256_loadu_ps(re + x);
      __m256 zr = cr, zi = ci;
      __m256i count = _mm256_setzero_si256();
      __m256i active = _mm256_set1_epi32(-1);
      for (int k = 0; k < mandelbrot::MAX_ITERATIONS; ++k) {
        const __m256 outside =
            _mm256_cmp_ps(_mm256_max_ps(_mm256_and_ps(zr, magnitude), _mm256_and_ps(zi, magnitude)),
                          limit, _CMP_GT_OQ);
        active = _mm256_andnot_si256(_mm256_castps_si256(outside), active);
        if (_mm256_testz_si256(active, active)) break;
        count = _mm256_sub_epi32(count, active);
        const __m256 rr = _mm256_mul_ps(zr, zr), ii = _mm256_mul_ps(zi, zi),
                     ri = _mm256_mul_ps(zr, zi);
        zr = _mm256_add_ps(_mm256_sub_ps(rr, ii), cr);
        zi = _mm256_add_ps(_mm256_add_ps(ri, ri), ci);
      }
      const __m128i words =
          _mm_packs_epi32(_mm256_castsi256_si128(count), _mm256_extracti128_si256(count, 1));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(counts + y * mandelbrot::SCREEN_WIDTH + x),
                       _mm_packus_epi16(words, words));
    }
  }
}

// The same with `lanes` vectors (8 x lanes neighbouring points of a row) in flight at once,
// stepped while any of them has an orbit left: with four, the multiplier and adder are kept busy
// instead of waiting, so that is the speed of light for the loop.
template <int lanes>
__attribute__((target("avx2"))) void inexact_float8xn_counts(const float* re, const float* im,
                                                             std::uint8_t* counts) {
  const __m256 limit = _mm256_set1_ps(mandelbrot::ESCAPE_LIMIT);
  const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
  static_assert(mandelbrot::SCREEN_WIDTH % (8 * lanes) == 0);
  for (int y = 0; y < mandelbrot::SCREEN_HEIGHT; ++y) {
    const __m256 ci = _mm256_set1_ps(im[y]);
    for (int x = 0; x < mandelbrot::SCREEN_WIDTH; x += 8 * lanes) {
      // The real parts stay in memory (a load beside each add), so that the rest fits in the
      // sixteen vector registers.
      const float* cr = re + x;
      __m256 zr[lanes], zi[lanes];
      __m256i count[lanes], active[lanes];
      for (int v = 0; v < lanes; ++v) {
        zr[v] = _mm256_loadu_ps(cr + 8 * v);
        zi[v] = ci;
        count[v] = _mm256_setzero_si256();
        active[v] = _mm256_set1_epi32(-1);
      }
      for (int k = 0; k < mandelbrot::MAX_ITERATIONS; ++k) {
        __m256i any = _mm256_setzero_si256();
        for (int v = 0; v < lanes; ++v) {
          const __m256 outside = _mm256_cmp_ps(
              _mm256_max_ps(_mm256_and_ps(zr[v], magnitude), _mm256_and_ps(zi[v], magnitude)),
              limit, _CMP_GT_OQ);
          active[v] = _mm256_andnot_si256(_mm256_castps_si256(outside), active[v]);
          any = _mm256_or_si256(any, active[v]);
          count[v] = _mm256_sub_epi32(count[v], active[v]);
          const __m256 rr = _mm256_mul_ps(zr[v], zr[v]), ii = _mm256_mul_ps(zi[v], zi[v]),
                       ri = _mm256_mul_ps(zr[v], zi[v]);
          zr[v] = _mm256_add_ps(_mm256_sub_ps(rr, ii), _mm256_loadu_ps(cr + 8 * v));
          zi[v] = _mm256_add_ps(_mm256_add_ps(ri, ri), ci);
        }
        if (_mm256_testz_si256(any, any)) break;
      }
      for (int v = 0; v < lanes; ++v) {
        const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(count[v]),
                                              _mm256_extracti128_si256(count[v], 1));
        _mm_storel_epi64(
            reinterpret_cast<__m128i*>(counts + y * mandelbrot::SCREEN_WIDTH + x + 8 * v),
            _mm_packus_epi16(words, words));
      }
    }
  }
}

template <void (*Counts)(const float*, const float*, std::uint8_t*)>
void BM_PictureCountsInexactFloat(benchmark::State& state) {
  if (!__builtin_cpu_supports("avx2")) {
    state.SkipWithError("this CPU has no AVX2");
    return;
  }
  const mandelbrot::WindowGrid grid = mandelbrot::window_grid(RE_MIN, RE_MAX, IM_MIN, IM_MAX);
  std::vector<std::uint8_t> counts(PIXELS);
  for (auto _ : state) {
    Counts(grid.re.data(), grid.im.data(), counts.data());
    benchmark::DoNotOptimize(counts.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * PIXELS);
}
// The latency-bound loop, and the speed of light.
BENCHMARK(BM_PictureCountsInexactFloat<inexact_float8_counts>)
    ->Name("BM_PictureCountsInexactFloat8")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictureCountsInexactFloat<inexact_float8xn_counts<4>>)
    ->Name("BM_PictureCountsInexactFloat8x4")
    ->Unit(benchmark::kMillisecond);
#endif

// a*b - c*d on independent operands in the renderer's range, half of them next to a rounding
// boundary of the 64-bit intermediate.
template <class Arithmetic>
void BM_ProductDifference(benchmark::State& state) {
  std::mt19937 random(1);
  std::uniform_real_distribution<float> component(-2.21f, 2.21f);
  std::vector<float> operands(4 * 4096);
  for (float& x : operands) x = component(random);
  for (std::size_t i = 0; i < operands.size(); i += 8) operands[i + 3] *= 0x1p-12f;
  for (auto _ : state) {
    for (std::size_t i = 0; i < operands.size(); i += 4) {
      benchmark::DoNotOptimize(Arithmetic::product_difference(operands[i], operands[i + 1],
                                                              operands[i + 2], operands[i + 3]));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(operands.size() / 4));
}
BENCHMARK(BM_ProductDifference<mandelbrot::Portable>);
#if MANDELBROT_HAVE_X87
BENCHMARK(BM_ProductDifference<mandelbrot::X87>);
#endif

}  // namespace
