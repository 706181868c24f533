// The explorer's picture: the counts of its rows worked out in bands by the fastest kernel on
// several threads, and drawn band by band in the viewer's order, so that what reaches the screen
// (and the trace) is the same whatever the number of threads.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "explorer/view.hpp"

namespace explorer {

// Rows per band: the unit of work a thread takes, and of drawing.
inline constexpr int BAND_ROWS = 16;
static_assert(PICTURE_ROWS % BAND_ROWS == 0);

// The threads a picture is worked out on: one per processor the system reports (at least one,
// at most 64); one on the web page, which has no threads.
int picture_threads();

// Works out the counts of rows 0 to PICTURE_ROWS - 1 of `view`, drawn in `precision` (single: the
// grid of single_grid(window_of(view)) with the viewer's arithmetic; double: double_grid(view)),
// at most view.iterations, with `threads` threads (the calling one among them). Calls
// `band(top, counts)` on the calling thread for each band in order from the top, as soon as it
// is complete, with its BAND_ROWS * 640 counts row by row; when `band` returns false the rest is
// abandoned. The other threads have ended when it returns, or when `band` throws.
using BandDone = std::function<bool(int top, std::span<const std::uint32_t> counts)>;
void picture_bands(const View& view, Precision precision, int threads, const BandDone& band);

// Draws the picture of `view` on rows 0 to PICTURE_ROWS - 1: one PUT_PIXEL per pixel, row by row
// from the top, each row from the left, in the COLOR whose code is the count mod 16. After each
// row it asks `stop` (when given) whether to go on: when it says so, the rest is abandoned and
// draw_picture returns false; true when the picture is complete.
bool draw_picture(const View& view, Precision precision, int threads,
                  const std::function<bool()>& stop = {});

}  // namespace explorer
