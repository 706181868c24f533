# Warnings, floating-point discipline and sanitizers, applied to every target of the project
# through the interface target vga_project_options.
add_library(vga_project_options INTERFACE)
target_compile_options(vga_project_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow
  # The renderer's results depend on exact IEEE rounding: no fused multiply-add contraction.
  -ffp-contract=off)
# The build's own headers (cmake/include): what a file needs to know of how it is built.
target_include_directories(vga_project_options INTERFACE
  $<BUILD_INTERFACE:${CMAKE_CURRENT_LIST_DIR}/include>)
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

# Link-time optimisation of the executables: it lets the compiler see through the platform door to
# the one machine a program links, and inline the model's hot paths into the library's drawing
# loops. The objects are fat (LTO bytecode and ordinary code), so an installed static library
# still links into any consumer's program, with or without LTO. Off in Debug and sanitizer builds.
option(VGA_LTO "Link-time optimisation of the executables in optimised builds" ON)
if(VGA_LTO AND VGA_SANITIZE STREQUAL "" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(vga_lto_configs "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  target_compile_options(vga_project_options INTERFACE
    "$<${vga_lto_configs}:-flto=2;-ffat-lto-objects>")
  target_link_options(vga_project_options INTERFACE "$<${vga_lto_configs}:-flto=2>")
endif()
