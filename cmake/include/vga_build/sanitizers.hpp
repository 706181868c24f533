// Whether this file is being built with AddressSanitizer, asked the same way of GCC and clang:
// GCC defines __SANITIZE_ADDRESS__, clang answers __has_feature(address_sanitizer). After this
// header, VGA_ADDRESS_SANITIZER is defined (as 1) in such a build and undefined in any other.
// Every target that links vga_project_options sees it as <vga_build/sanitizers.hpp>.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VGA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VGA_ADDRESS_SANITIZER 1
#endif
#endif
