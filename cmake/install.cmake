# The installed libraries' names and versions, and installing: the public headers under
# include/vga_graphics/, the libraries, the CMake package vga_graphics (find_package), the
# pkg-config file vga_graphics.pc, the viewer and the examples, the window module, and the Debian
# development package that cpack -G DEB makes of the same install.
#
# Consumers link vga_graphics::vga_graphics (the library) and vga_graphics::machine (the modelled
# PC with its front ends and frontend::run); a program that reaches the machine itself, or brings
# a machine of its own, also links vga_graphics::platform, the door (vga_graphics/platform.hpp).
# The model is installed only as the library those need; its headers are not part of the
# interface.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VGA_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vga_graphics)

# While the major version is 0 every minor version may change the interface.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(VGA_SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  set(VGA_COMPATIBILITY SameMinorVersion)
else()
  set(VGA_SOVERSION ${PROJECT_VERSION_MAJOR})
  set(VGA_COMPATIBILITY SameMajorVersion)
endif()

# The installed file names carry the package's name; the export names are the targets' aliases.
set_target_properties(vga_graphics PROPERTIES EXPORT_NAME vga_graphics)
set_target_properties(vga_machine PROPERTIES EXPORT_NAME machine OUTPUT_NAME vga_graphics_machine)
set_target_properties(pc_model PROPERTIES EXPORT_NAME pc OUTPUT_NAME vga_graphics_pc)
set_target_properties(vga_platform PROPERTIES EXPORT_NAME platform
                                              OUTPUT_NAME vga_graphics_platform)
set(VGA_LIBRARIES vga_graphics vga_machine pc_model vga_platform)
foreach(library IN LISTS VGA_LIBRARIES)
  set_target_properties(${library} PROPERTIES VERSION ${PROJECT_VERSION}
                                              SOVERSION ${VGA_SOVERSION})
endforeach()
target_include_directories(vga_graphics INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_include_directories(vga_machine INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_include_directories(vga_platform INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

# Inside another project (add_subdirectory) the libraries keep their names and versions above,
# and nothing is installed unless VGA_INSTALL is set.
if(NOT VGA_INSTALL)
  return()
endif()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/vga_graphics/include/vga_graphics
                  ${PROJECT_SOURCE_DIR}/vga_graphics/platform/include/vga_graphics
                  ${PROJECT_SOURCE_DIR}/frontends/include/vga_graphics
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT development
        FILES_MATCHING PATTERN "*.hpp")

# The interface targets that carry the project's compiler options are linked privately, and a
# static library's private links are part of its link interface. They are the build's own, not
# the package's: outside the build tree they are dropped, so a consumer sees only what the
# libraries link (libpng, and libdl for the window module). A sanitizer build is for the build
# tree; installed, its consumers would have to add the sanitizer's link options themselves.
foreach(library IN LISTS VGA_LIBRARIES)
  get_target_property(links ${library} INTERFACE_LINK_LIBRARIES)
  if(links)
    list(TRANSFORM links REPLACE "^\\$<LINK_ONLY:(vga_project_options|vga_conversion_warnings)>$"
                                 "$<BUILD_INTERFACE:$<LINK_ONLY:\\1>>")
    set_property(TARGET ${library} PROPERTY INTERFACE_LINK_LIBRARIES "${links}")
  endif()
endforeach()
install(TARGETS ${VGA_LIBRARIES}
        EXPORT vga_graphics_targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
                NAMELINK_COMPONENT development
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(EXPORT vga_graphics_targets
        NAMESPACE vga_graphics::
        FILE vga_graphics_targets.cmake
        DESTINATION ${VGA_PACKAGE_DIR}
        COMPONENT development)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vga_graphicsConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/vga_graphicsConfig.cmake
                              INSTALL_DESTINATION ${VGA_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vga_graphicsConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION}
                                 COMPATIBILITY ${VGA_COMPATIBILITY})
install(FILES ${PROJECT_BINARY_DIR}/vga_graphicsConfig.cmake
              ${PROJECT_BINARY_DIR}/vga_graphicsConfigVersion.cmake
        DESTINATION ${VGA_PACKAGE_DIR}
        COMPONENT development)

# pkg-config. The prefix is found from the file's own place, so the installed tree can move.
# Static libraries list everything they link; shared ones only themselves and the door, whose
# operations a program may call itself. SDL2 is not among them: the window module links it and
# is loaded at run time.
set(VGA_PC_REQUIRES "libpng zlib libgif")
if(BUILD_SHARED_LIBS)
  set(VGA_PC_LIBS "-lvga_graphics_machine -lvga_graphics -lvga_graphics_platform")
  set(VGA_PC_REQUIRES_PUBLIC "")
  set(VGA_PC_REQUIRES_PRIVATE ${VGA_PC_REQUIRES})
else()
  set(VGA_PC_LIBS
      "-lvga_graphics_machine -lvga_graphics_pc -lvga_graphics -lvga_graphics_platform")
  set(VGA_PC_REQUIRES_PUBLIC ${VGA_PC_REQUIRES})
  set(VGA_PC_REQUIRES_PRIVATE "")
endif()
file(RELATIVE_PATH VGA_PC_TO_PREFIX
     ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" VGA_PC_TO_PREFIX "${VGA_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/vga_graphics.pc.in ${PROJECT_BINARY_DIR}/vga_graphics.pc
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vga_graphics.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)

# The programs.
set(VGA_PROGRAMS mandelbrot)
if(VGA_BUILD_EXAMPLES)
  list(APPEND VGA_PROGRAMS vga_demo mandelbrot_explorer)
endif()
if(BUILD_SHARED_LIBS)
  # The programs and the libraries find the libraries, wherever the installed tree is.
  file(RELATIVE_PATH VGA_BIN_TO_LIB ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(${VGA_PROGRAMS} PROPERTIES INSTALL_RPATH "$ORIGIN/${VGA_BIN_TO_LIB}")
  set_target_properties(${VGA_LIBRARIES} PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()
install(TARGETS ${VGA_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
# The documentation as the source has it: the README and its pages in docs/ (the door's among
# them) with their pictures, so that its links lead somewhere in the installed copy too
# (scripts/check-doc-links.py --pages).
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
              ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/CONTRIBUTING.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT runtime)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
        COMPONENT runtime FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

# cpack -G DEB: one development package with everything above. Its Depends are the -dev packages
# of what the libraries link (a static library brings no dependencies of its own) and the
# libraries the programs and the window module run with (libsdl2-2.0-0 for the module), which
# dpkg-shlibdeps finds.
set(CPACK_PACKAGE_NAME vga-graphics-dev)
set(CPACK_PACKAGE_VENDOR "The vga_graphics developers")
set(CPACK_PACKAGE_CONTACT "The vga_graphics developers <vga-graphics@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "VGA mode 12h graphics library on a modelled PC (development files)")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "VGA_GRAPHICS programs a modelled VGA adapter register by register in video mode 12h\n\
(640 x 480, 16 colours): palette, pixels, lines, boxes, circles, text, keyboard and\n\
screen buffers. This package holds the headers, the libraries, the CMake package and\n\
the pkg-config file, the Mandelbrot viewer and the example programs.")
set(VGA_DEB_DEPENDS "libpng-dev, zlib1g-dev")
if(NOT BUILD_SHARED_LIBS)
  # The static machine library's consumers link giflib; shared libraries bring their own.
  string(APPEND VGA_DEB_DEPENDS ", libgif-dev")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${VGA_DEB_DEPENDS}")
# The run-time libraries of the programs and the window module, found by dpkg-shlibdeps, without
# which package_checks.cmake refuses to make the package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_checks.cmake)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cmake, pkg-config, g++")
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
include(CPack)
