// The web page's program: the viewer and the two examples in one module. The page's address
// chooses one (?program=vga_demo), the viewer when it names none; the selector on the page
// starts another. Each names the keys it reads, which the page offers as on-page keys for touch
// screens with what each does beside it, and its own settings.
#include <array>

#include "demo/demo.hpp"
#include "explorer/explorer.hpp"
#include "mandelbrot/mandelbrot.hpp"
#include "vga_graphics/page.hpp"

namespace {

using frontend::PageKey;

constexpr auto VIEWER_KEYS = std::to_array<PageKey>({
    {"Enter", "Enter", "back to DOS: the program ends"},
});

constexpr auto DEMO_KEYS = std::to_array<PageKey>({
    {"space", "Space", "next screen"},
    {"Left", "←", "sprite left"},
    {"Up", "↑", "sprite up"},
    {"Down", "↓", "sprite down"},
    {"Right", "→", "sprite right"},
    {"Escape", "Esc", "end the tour"},
});

constexpr auto EXPLORER_KEYS = std::to_array<PageKey>({
    {"Left", "←", "move left"},
    {"Up", "↑", "move up"},
    {"Down", "↓", "move down"},
    {"Right", "→", "move right"},
    {"KP_Add", "+", "zoom in"},
    {"KP_Subtract", "−", "zoom out"},
    {"Page_Up", "PgUp", "zoom in"},
    {"Page_Down", "PgDn", "zoom out"},
    {"bracketright", "]", "more iterations"},
    {"bracketleft", "[", "fewer iterations"},
    {"c", "c", "cycle the colours"},
    {"v", "v", "write the view"},
    {"Home", "Home", "first view"},
    {"h", "h", "help"},
    {"Escape", "Esc", "end"},
});

const auto PROGRAMS = std::to_array<frontend::PageProgram>({
    {"mandelbrot", "the Mandelbrot set drawn point by point, as a DOS program of its day drew it",
     VIEWER_KEYS, mandelbrot::MANDELBROT},
    {"vga_demo", "a tour of the graphics library: lines, boxes, circles, text, palette, sprite",
     DEMO_KEYS, demo::VGA_DEMO},
    {"mandelbrot_explorer",
     "the Mandelbrot set at any window, as deep as double precision goes: tap to zoom in",
     EXPLORER_KEYS, explorer::MANDELBROT_EXPLORER, explorer::SETTINGS},
});

}  // namespace

int main() { return frontend::run_page(PROGRAMS); }
