// The explorer's windows of the complex plane: where the keys take the view, the single-precision
// window a view is drawn as, its steps, and whether single precision can draw it.
#pragma once

#include <cstdint>

namespace explorer {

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

// How far the view may zoom out: 2^10 = 1 024 times as wide as the first window.
inline constexpr int MIN_ZOOM = -10;

// A view: its centre, and its size as the first window's halved `zoom` times (doubled for a
// negative zoom). Kept in double precision, where every move and zoom of a view that single
// precision can still draw is exact, so that moving back and forth returns to the same window.
struct View {
  double re_centre = 0;
  double im_centre = 0;
  int zoom = 0;
  friend bool operator==(const View&, const View&) = default;
};

View first_view();
double view_width(const View& view);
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

// What a key does to the view.
enum class Move { left, right, up, down, zoom_in, zoom_out, home };

// The view after `move`: a quarter of the view in the arrow's direction on the screen (down is
// towards larger imaginary parts, as the rows go), half or twice the size around the centre, or
// the first view.
View moved(const View& view, Move move);

}  // namespace explorer
