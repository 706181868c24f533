# The web build: Debian's Emscripten, with the JavaScript modules it runs on from Debian's
# node-* packages. Nothing is downloaded: no Emscripten ports, the system libraries come
# prebuilt with the package.
# This file is read again for every compiler check of a configure, with the NODE_PATH it set the
# time before: Debian's directory is put first once, so the first configure and the next ones
# give the compiler the same launcher and a build after either finds nothing to do.
if("$ENV{NODE_PATH}" STREQUAL "" OR "$ENV{NODE_PATH}" MATCHES "^/usr/share/nodejs(:|$)")
  set(VGA_NODE_PATH "/usr/share/nodejs")
  if("$ENV{NODE_PATH}" MATCHES "^/usr/share/nodejs:(.+)$")
    set(VGA_NODE_PATH "/usr/share/nodejs:${CMAKE_MATCH_1}")
  endif()
else()
  set(VGA_NODE_PATH "/usr/share/nodejs:$ENV{NODE_PATH}")
endif()
set(ENV{NODE_PATH} "${VGA_NODE_PATH}")  # for the compiler checks at configure time

include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# em++ runs Node.js for parts of its work; the build may run without NODE_PATH set.
set(CMAKE_CXX_COMPILER_LAUNCHER env "NODE_PATH=${VGA_NODE_PATH}" CACHE STRING "" FORCE)
set(CMAKE_CXX_LINKER_LAUNCHER env "NODE_PATH=${VGA_NODE_PATH}" CACHE STRING "" FORCE)

# This libc++ lacks std::bit_cast; compat/bit supplies it from the compiler's builtin.
# Exceptions are JavaScript-based: the programs pause with Asyncify, and that version's wasm-opt
# cannot combine Asyncify with WebAssembly exceptions.
set(CMAKE_CXX_FLAGS_INIT "-isystem ${CMAKE_CURRENT_LIST_DIR}/compat -fexceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fexceptions")

# Programs built here run under Node.js (the tests of the arithmetic and the settings).
set(CMAKE_CROSSCOMPILING_EMULATOR node)
