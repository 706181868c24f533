#include "explorer/view.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace explorer {
namespace {

constexpr int COLUMNS = mandelbrot::SCREEN_WIDTH;
constexpr int ROWS = mandelbrot::SCREEN_HEIGHT;

// The window's width or height, exact in double precision for two floats as close as a drawable
// window's.
double extent(float low, float high) {
  return static_cast<double>(high) - static_cast<double>(low);
}

double first_width() { return extent(FIRST_WINDOW.re_min, FIRST_WINDOW.re_max); }
double first_height() { return extent(FIRST_WINDOW.im_min, FIRST_WINDOW.im_max); }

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

// Whether double precision tells the coordinates centre + (k - count / 2) * step apart well
// enough: the step at least four units in the last place of the largest of them.
bool axis_distinct(double centre, double step, int count) {
  const double largest = std::fabs(centre) + step * (count / 2);
  const double unit = std::nextafter(largest, std::numeric_limits<double>::infinity()) - largest;
  return std::isfinite(largest) && step >= 4 * unit;
}

}  // namespace

View first_view() {
  return {(static_cast<double>(FIRST_WINDOW.re_min) + static_cast<double>(FIRST_WINDOW.re_max)) / 2,
          (static_cast<double>(FIRST_WINDOW.im_min) + static_cast<double>(FIRST_WINDOW.im_max)) / 2,
          first_width(), MIN_ITERATIONS};
}

double widest() { return 1024 * first_width(); }

double view_height(const View& view) { return view.width / first_width() * first_height(); }

Window window_of(const View& view) {
  const double half_width = view.width / 2;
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

const char* precision_name(Precision precision) {
  return precision == Precision::single ? "single" : "double";
}

std::optional<Precision> precision_of(const View& view) {
  if (!std::isfinite(view.re_centre) || !std::isfinite(view.im_centre) || !(view.width > 0) ||
      view.width > widest()) {
    return std::nullopt;
  }
  if (drawable(window_of(view))) return Precision::single;
  if (view.width >= std::ldexp(first_width(), -100) &&
      axis_distinct(view.re_centre, view.width / COLUMNS, COLUMNS) &&
      axis_distinct(view.im_centre, view_height(view) / ROWS, ROWS)) {
    return Precision::double_precision;
  }
  return std::nullopt;
}

SingleGrid single_grid(const Window& window) {
  const Steps steps = steps_of(window);
  SingleGrid grid;
  float re = window.re_min;
  for (float& column : grid.re) {
    column = re;
    re += steps.column;
  }
  float im = window.im_min;
  for (float& row : grid.im) {
    row = im;
    im += steps.row;
  }
  return grid;
}

DoubleGrid double_grid(const View& view) {
  const double column_step = view.width / COLUMNS;
  const double row_step = view_height(view) / ROWS;
  DoubleGrid grid;
  for (int x = 0; x < COLUMNS; ++x) {
    grid.re[static_cast<std::size_t>(x)] = view.re_centre + (x - COLUMNS / 2) * column_step;
  }
  for (int y = 0; y < PICTURE_ROWS; ++y) {
    grid.im[static_cast<std::size_t>(y)] = view.im_centre + (y - ROWS / 2) * row_step;
  }
  return grid;
}

View moved(const View& view, Move move) {
  View next = view;
  switch (move) {
    case Move::left:
      next.re_centre -= view.width / 4;
      break;
    case Move::right:
      next.re_centre += view.width / 4;
      break;
    case Move::up:
      next.im_centre -= view_height(view) / 4;
      break;
    case Move::down:
      next.im_centre += view_height(view) / 4;
      break;
    case Move::zoom_in:
      next.width /= 2;
      break;
    case Move::zoom_out:
      next.width *= 2;
      break;
    case Move::home:
      next = first_view();
      next.iterations = view.iterations;
      break;
    case Move::more_iterations:
      next.iterations *= 2;
      break;
    case Move::fewer_iterations:
      next.iterations /= 2;
      break;
  }
  return next;
}

namespace {

// Pixel (x, y)'s point in the view's own arithmetic (double_grid's), for any precision.
double re_of(const View& view, double x) {
  return view.re_centre + (x - COLUMNS / 2) * (view.width / COLUMNS);
}
double im_of(const View& view, double y) {
  return view.im_centre + (y - ROWS / 2) * (view_height(view) / ROWS);
}

}  // namespace

View zoomed_at(const View& view, int x, int y, double factor) {
  return {re_of(view, x), im_of(view, y), view.width * factor, view.iterations};
}

View boxed(const View& view, int x1, int y1, int x2, int y2) {
  const int columns = std::abs(x2 - x1) + 1, rows = std::abs(y2 - y1) + 1;
  const double share =
      std::fmax(static_cast<double>(columns) / COLUMNS, static_cast<double>(rows) / ROWS);
  return {re_of(view, (x1 + x2) / 2.0), im_of(view, (y1 + y2) / 2.0), view.width * share,
          view.iterations};
}

namespace {

// The shortest of %.15g, %.16g and %.17g that reads back as `value`.
std::string shortest(double value) {
  char text[32];
  for (int digits = 15;; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (digits == 17 || std::strtod(text, nullptr) == value) return text;
  }
}

// A decimal number: an optional '-', digits with at most one '.' among them (at least one
// digit), and an optional exponent (e or E, an optional sign, digits). nullopt for anything else,
// strtod's hexadecimal numbers, infinities and NaNs included.
std::optional<double> decimal(std::string_view text) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  if (i < text.size() && text[i] == '-') ++i;
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  const std::string copy(text);
  const double value = std::strtod(copy.c_str(), nullptr);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::string view_text(const View& view) {
  return shortest(view.re_centre) + "," + shortest(view.im_centre) + "," + shortest(view.width) +
         "," + std::to_string(view.iterations);
}

ParsedView parse_view(std::string_view text) {
  constexpr const char* FORM =
      "<centre re>,<centre im>,<width>,<iterations>: three decimal numbers and a power of two "
      "from 128 to 65536";
  std::string_view fields[4];
  for (std::string_view& field : fields) {
    const std::size_t comma = text.find(',');
    const bool last = &field == &fields[3];
    if (last == (comma != std::string_view::npos)) return {std::nullopt, FORM};
    field = text.substr(0, comma);
    text.remove_prefix(last ? text.size() : comma + 1);
  }
  std::optional<double> numbers[3];
  for (int i = 0; i < 3; ++i) {
    numbers[i] = decimal(fields[i]);
    if (!numbers[i]) return {std::nullopt, FORM};
  }
  int iterations = 0;
  for (const char digit : fields[3]) {
    if (digit < '0' || digit > '9' || iterations > MAX_ITERATIONS) return {std::nullopt, FORM};
    iterations = iterations * 10 + (digit - '0');
  }
  if (iterations < MIN_ITERATIONS || iterations > MAX_ITERATIONS ||
      (iterations & (iterations - 1)) != 0) {
    return {std::nullopt, FORM};
  }
  const View view{*numbers[0], *numbers[1], *numbers[2], iterations};
  if (!precision_of(view)) {
    return {std::nullopt,
            "a view the explorer can draw: a width above 0 and at most 1024 times the first "
            "window's (3.4), and wide enough for double precision to tell its pixels apart"};
  }
  return {view, {}};
}

}  // namespace explorer
