# Read by cpack before it makes a package (CPACK_PROJECT_CONFIG_FILE). The Debian package's
# Depends on the run-time libraries of the programs and of the window module (libsdl2-2.0-0)
# come from dpkg-shlibdeps: without it cpack would leave them out without a word, so the package
# is refused instead.
if(CPACK_GENERATOR STREQUAL "DEB")
  cmake_policy(PUSH)
  cmake_policy(SET CMP0109 NEW)  # a program is what may be run
  find_program(VGA_DPKG_SHLIBDEPS dpkg-shlibdeps)
  cmake_policy(POP)
  if(NOT VGA_DPKG_SHLIBDEPS)
    message(FATAL_ERROR
      "the Debian package needs dpkg-shlibdeps to name the libraries its programs run with: "
      "install dpkg-dev (apt-get install dpkg-dev, or scripts/install-deps.sh test)")
  endif()
endif()
