# The font converter for a cross build: it runs on the build machine, so it is built there, with
# the build machine's compiler and zlib, when the build is configured (again whenever its source
# changes), and used under the target name make_font.
find_program(VGA_HOST_CXX NAMES c++ g++ clang++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(host_make_font_source ${CMAKE_CURRENT_SOURCE_DIR}/font/make_font.cpp)
set(host_make_font ${CMAKE_CURRENT_BINARY_DIR}/host/make_font)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${host_make_font_source})
if(NOT EXISTS ${host_make_font} OR ${host_make_font_source} IS_NEWER_THAN ${host_make_font})
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/host)
  message(STATUS "Building the font converter for the build machine")
  execute_process(
    COMMAND ${VGA_HOST_CXX} -std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror
            ${host_make_font_source} -lz -o ${host_make_font}
    RESULT_VARIABLE host_make_font_result)
  if(NOT host_make_font_result EQUAL 0)
    file(REMOVE ${host_make_font})
    message(FATAL_ERROR "Cannot build the font converter with ${VGA_HOST_CXX} (it needs zlib)")
  endif()
endif()
add_executable(make_font IMPORTED)
set_target_properties(make_font PROPERTIES IMPORTED_LOCATION ${host_make_font})
