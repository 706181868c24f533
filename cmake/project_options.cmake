# Warnings, floating-point discipline and sanitizers, applied to every target of the project
# through the interface target vga_project_options.
add_library(vga_project_options INTERFACE)
target_compile_options(vga_project_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow
  # The renderer's results depend on exact IEEE rounding: no fused multiply-add contraction.
  -ffp-contract=off)
if(VGA_WERROR)
  target_compile_options(vga_project_options INTERFACE -Werror)
endif()
if(VGA_SANITIZE STREQUAL "address")
  target_compile_options(vga_project_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(vga_project_options INTERFACE -fsanitize=address,undefined)
elseif(VGA_SANITIZE STREQUAL "thread")
  target_compile_options(vga_project_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(vga_project_options INTERFACE -fsanitize=thread)
elseif(VGA_SANITIZE)
  message(FATAL_ERROR "VGA_SANITIZE=${VGA_SANITIZE}: it takes address, thread or nothing")
endif()

# The library, the model, the front ends and the program also warn on implicit narrowing and sign
# changes; tests, which index tables with plain ints, do not.
add_library(vga_conversion_warnings INTERFACE)
target_compile_options(vga_conversion_warnings INTERFACE -Wconversion -Wsign-conversion)
