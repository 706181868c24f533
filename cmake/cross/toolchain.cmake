# A build for another Linux architecture with Debian's cross compilers (g++-<triple>), against a
# private sysroot of the target's -dev packages, its programs linked statically so that
# qemu-user runs them with no library prefix. scripts/check-cross.sh sets it up:
#   -DVGA_CROSS_TRIPLE=aarch64-linux-gnu   the compiler's and the multiarch directories' name
#   -DVGA_CROSS_PROCESSOR=aarch64           CMAKE_SYSTEM_PROCESSOR, and qemu-<it> runs the tests
#   -DVGA_CROSS_SYSROOT=<directory>         usr/include and usr/lib/<triple> of the -dev packages
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VGA_CROSS_TRIPLE VGA_CROSS_PROCESSOR
     VGA_CROSS_SYSROOT)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${VGA_CROSS_PROCESSOR})
set(CMAKE_CXX_COMPILER ${VGA_CROSS_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${VGA_CROSS_TRIPLE})

# Libraries, headers and packages from the sysroot (and the compiler's own), programs from the
# build machine.
set(CMAKE_FIND_ROOT_PATH ${VGA_CROSS_SYSROOT} /usr/${VGA_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${VGA_CROSS_PROCESSOR})
