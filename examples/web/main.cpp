// The web page's program: the viewer and the two examples in one module. The page's address
// chooses one (?program=vga_demo), the viewer when it names none; the selector on the page
// reloads it with another. Each names the keys it reads, which the page offers as a row of
// on-page keys for touch screens, and its own settings.
#include <array>

#include "demo/demo.hpp"
#include "explorer/explorer.hpp"
#include "mandelbrot/mandelbrot.hpp"
#include "vga_graphics/page.hpp"

namespace {

const auto PROGRAMS = std::to_array<frontend::PageProgram>({
    {"mandelbrot", "Enter", mandelbrot::MANDELBROT},
    {"vga_demo", "space Left Up Down Right Escape", demo::VGA_DEMO},
    {"mandelbrot_explorer",
     "Left Up Down Right KP_Add KP_Subtract Page_Up Page_Down bracketright bracketleft c v Home h "
     "Escape",
     explorer::MANDELBROT_EXPLORER, explorer::SETTINGS},
});

}  // namespace

int main() { return frontend::run_page(PROGRAMS); }
