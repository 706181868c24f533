#include "explorer/view.hpp"

#include <cmath>

namespace explorer {
namespace {

constexpr int COLUMNS = 640;
constexpr int ROWS = 480;

// The window's width or height, exact in double precision for two floats as close as a drawable
// window's.
double extent(float low, float high) {
  return static_cast<double>(high) - static_cast<double>(low);
}

bool axis_drawable(float low, float high, float step, int count) {
  if (!(step > 0) || !std::isfinite(step)) return false;
  float coordinate = low;
  for (int k = 1; k < count; ++k) {
    const float next = coordinate + step;
    if (!(next > coordinate)) return false;
    coordinate = next;
  }
  const double place = static_cast<double>(high) - static_cast<double>(step);
  return std::fabs(static_cast<double>(coordinate) - place) <= static_cast<double>(step);
}

}  // namespace

View first_view() {
  return {(static_cast<double>(FIRST_WINDOW.re_min) + static_cast<double>(FIRST_WINDOW.re_max)) / 2,
          (static_cast<double>(FIRST_WINDOW.im_min) + static_cast<double>(FIRST_WINDOW.im_max)) / 2,
          0};
}

double view_width(const View& view) {
  return std::ldexp(extent(FIRST_WINDOW.re_min, FIRST_WINDOW.re_max), -view.zoom);
}

double view_height(const View& view) {
  return std::ldexp(extent(FIRST_WINDOW.im_min, FIRST_WINDOW.im_max), -view.zoom);
}

Window window_of(const View& view) {
  const double half_width = view_width(view) / 2;
  const double half_height = view_height(view) / 2;
  return {static_cast<float>(view.re_centre - half_width),
          static_cast<float>(view.re_centre + half_width),
          static_cast<float>(view.im_centre - half_height),
          static_cast<float>(view.im_centre + half_height)};
}

Steps steps_of(const Window& window) {
  return {static_cast<float>(extent(window.re_min, window.re_max) / COLUMNS),
          static_cast<float>(extent(window.im_min, window.im_max) / ROWS)};
}

bool drawable(const Window& window) {
  const Steps steps = steps_of(window);
  return axis_drawable(window.re_min, window.re_max, steps.column, COLUMNS) &&
         axis_drawable(window.im_min, window.im_max, steps.row, ROWS);
}

View moved(const View& view, Move move) {
  View next = view;
  switch (move) {
    case Move::left:
      next.re_centre -= view_width(view) / 4;
      break;
    case Move::right:
      next.re_centre += view_width(view) / 4;
      break;
    case Move::up:
      next.im_centre -= view_height(view) / 4;
      break;
    case Move::down:
      next.im_centre += view_height(view) / 4;
      break;
    case Move::zoom_in:
      ++next.zoom;
      break;
    case Move::zoom_out:
      --next.zoom;
      break;
    case Move::home:
      next = first_view();
      break;
  }
  return next;
}

}  // namespace explorer
