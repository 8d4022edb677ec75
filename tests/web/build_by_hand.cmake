# SPDX-FileCopyrightText: 2026 The Pellucor authors
# SPDX-License-Identifier: MIT
# The page built by hand, as after `cmake --preset web` alone: configured and built in BINARY
# (made anew) from SOURCE without NODE_PATH or any other setting of the caller's, it must come out.
#
#   cmake -DSOURCE=. -DBINARY=build/web/by-hand -P tests/web/build_by_hand.cmake

file(REMOVE_RECURSE "${BINARY}")
unset(ENV{NODE_PATH})
foreach(step IN ITEMS "--preset;web;-B;${BINARY};-DBUILD_TESTING=OFF"
                      "--build;${BINARY};--target;pellucor_web")
  execute_process(COMMAND ${CMAKE_COMMAND} ${step} WORKING_DIRECTORY "${SOURCE}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " shown "${step}")
    message(FATAL_ERROR "cmake ${shown} failed (${status}):\n${out}")
  endif()
endforeach()
if(NOT EXISTS "${BINARY}/pellucor.html")
  message(FATAL_ERROR "the build by hand made no ${BINARY}/pellucor.html")
endif()
file(REMOVE_RECURSE "${BINARY}")
