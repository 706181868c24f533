# One layer probe (see CMakeLists.txt here), run as a test:
#   cmake -DBUILD_DIR=... -DPROBE=<target> -DOBJECT=<its object file> -DHEADER=<included>
#         -DVERDICT=ALLOWED|FORBIDDEN -DSOURCE_DIR=... -P check_probe.cmake
# The probe is compiled afresh with -H, which names each header as it is found (". <path>" for
# the probe's own include). ALLOWED: it compiles, and the header is one of this tree's.
# FORBIDDEN: the header is not found, or only a copy outside this tree is (one installed in
# /usr/local or by the Debian package, which the compiler finds in the system's include paths
# and which says nothing of what the target's own include directories let it see).
file(REMOVE "${OBJECT}")
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target "${PROBE}"
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
string(REGEX MATCH "(^|\n)\\. ([^\n]*)" found_line "${output}")
set(found "${CMAKE_MATCH_2}")
set(in_tree FALSE)
if(found)
  file(REAL_PATH "${found}" found)
  foreach(tree "${SOURCE_DIR}" "${BUILD_DIR}")
    file(REAL_PATH "${tree}" tree)
    string(FIND "${found}" "${tree}/" at)
    if(at EQUAL 0)
      set(in_tree TRUE)
    endif()
  endforeach()
endif()

string(REGEX REPLACE "([.+])" "\\\\\\1" header_pattern "${HEADER}")
if(VERDICT STREQUAL "ALLOWED")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${HEADER} does not compile for ${PROBE}:\n${output}")
  elseif(NOT in_tree)
    message(FATAL_ERROR "${HEADER} was found at '${found}', outside this tree:\n${output}")
  endif()
  message(STATUS "${HEADER} allowed: found at ${found}")
elseif(in_tree)
  message(FATAL_ERROR "${HEADER} is visible at ${found}:\n${output}")
elseif(found)
  message(STATUS "${HEADER} forbidden: only the copy at ${found}, outside this tree, is found")
elseif(output MATCHES "${header_pattern}: No such file or directory")
  message(STATUS "${HEADER} forbidden: not found")
else()
  message(FATAL_ERROR "the probe of ${HEADER} failed for another reason:\n${output}")
endif()
