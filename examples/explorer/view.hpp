// The explorer's views of the complex plane: where the keys take the view, the precision it is
// drawn in, the single-precision window and the double-precision coordinates it is drawn with, and
// the view as text (VGA_EXPLORER_VIEW).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mandelbrot/mandelbrot.hpp"

namespace explorer {

// The rows the picture takes; the status row lies below.
inline constexpr int PICTURE_ROWS = 464;

// A window of the complex plane as the renderer takes it: column 0's real part, the real part at
// the right edge, row 0's imaginary part and the imaginary part at the bottom edge.
struct Window {
  float re_min = 0;
  float re_max = 0;
  float im_min = 0;
  float im_max = 0;
  friend bool operator==(const Window&, const Window&) = default;
};

// The viewer's window, where the explorer opens and where Home takes it back.
inline constexpr Window FIRST_WINDOW{-2.2f, 1.2f, -1.6f, 1.6f};

// The iteration limits the keys choose from: the viewer's, doubled up to 2^16.
inline constexpr int MIN_ITERATIONS = mandelbrot::MAX_ITERATIONS;
inline constexpr int MAX_ITERATIONS = 65536;

// A view: its centre, its width (the height keeps the first window's shape) and its iteration
// limit. Kept in double precision, where every move and zoom by two of a view that single
// precision can still draw is exact, so that moving back and forth returns to the same window.
struct View {
  double re_centre = 0;
  double im_centre = 0;
  double width = 0;
  int iterations = MIN_ITERATIONS;
  friend bool operator==(const View&, const View&) = default;
};

// The first window's centre and width, and the viewer's iteration limit.
View first_view();
// The width the view may have at most: 1 024 times the first window's.
double widest();
// width / first width * first height, in that order.
double view_height(const View& view);

// The view's bounds, each rounded to the nearest float. first_view() gives FIRST_WINDOW.
Window window_of(const View& view);

// The distances between neighbouring columns (the window's width / 640) and rows (its height /
// 480): each difference formed in double precision, where it is exact, divided in double
// precision and rounded to single precision once. Unlike the viewer's steps, these are the
// window's own wherever it lies; for the first window they are the same bits.
struct Steps {
  float column = 0;
  float row = 0;
};
Steps steps_of(const Window& window);

// Whether single precision can draw `window`: along each axis every coordinate reached by the
// repeated additions of the step is strictly greater than the one before, and the last one (of
// column 639 or row 479) is no more than one step from its place one step before the far edge.
bool drawable(const Window& window);

// How a view is drawn: with the viewer's arithmetic on the single-precision window while single
// precision can step through it, else in double precision (mandelbrot/counts.hpp).
enum class Precision { single, double_precision };

// "single" or "double".
const char* precision_name(Precision precision);

// The precision `view` is drawn in; nullopt when neither can draw it: a view wider than widest(),
// or one whose pixels double precision cannot tell apart (see double_grid).
std::optional<Precision> precision_of(const View& view);

// The picture's points in single precision: column x's real part is re_min plus x additions of
// the column step, row y's imaginary part im_min plus y additions of the row step, each addition
// rounded to single precision, as the viewer forms them.
struct SingleGrid {
  std::array<float, mandelbrot::SCREEN_WIDTH> re;
  std::array<float, PICTURE_ROWS> im;
};
SingleGrid single_grid(const Window& window);

// The picture's points in double precision: with column step = width / 640 and row step = height
// / 480, column x's real part is re_centre + (x - 320) * column step and row y's imaginary part
// im_centre + (y - 240) * row step, each operation rounded to double. Double precision draws a
// view whose steps are each at least four units in the last place of the largest coordinate on
// their axis (so that every coordinate lies within a quarter of a step of its exact place, and
// they rise strictly), and no narrower than 2^-100 of the first window's width.
struct DoubleGrid {
  std::array<double, mandelbrot::SCREEN_WIDTH> re;
  std::array<double, PICTURE_ROWS> im;
};
DoubleGrid double_grid(const View& view);

// What a key does to the view.
enum class Move {
  left,
  right,
  up,
  down,
  zoom_in,
  zoom_out,
  home,
  more_iterations,
  fewer_iterations
};

// The view after `move`: a quarter of the view in the arrow's direction on the screen (down is
// towards larger imaginary parts, as the rows go), half or twice the size around the centre, the
// first window (the iteration limit kept), or twice or half the iteration limit. The result may be
// a view no precision can draw, or a limit outside MIN_ITERATIONS to MAX_ITERATIONS; the caller
// refuses those.
View moved(const View& view, Move move);

// The view centred on pixel (x, y) of the picture (re + (x - 320) * width / 640, im + (y - 240) *
// height / 480), `factor` times as wide: a click's zoom, in by two (0.5) or out by two (2).
View zoomed_at(const View& view, int x, int y, double factor);

// The view that the box of pixels between (x1, y1) and (x2, y2) (corners in any order, both
// included) fills as far as the picture's shape lets it: centred on the box's centre, as wide as
// the box or as the box is high in the picture's shape, whichever is more.
View boxed(const View& view, int x1, int y1, int x2, int y2);

// "<re>,<im>,<width>,<iterations>": the shortest decimal numbers that read back as the same
// doubles, and the limit.
std::string view_text(const View& view);

// The view `text` gives in view_text's form, or what it should be (for "... is not valid; it
// takes ..."): four numbers separated by commas, finite, the iteration limit a power of two from
// 128 to 65536, a view some precision can draw.
struct ParsedView {
  std::optional<View> view;
  std::string takes;  // when there is no view
};
ParsedView parse_view(std::string_view text);

}  // namespace explorer
