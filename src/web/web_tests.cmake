# SPDX-FileCopyrightText: 2026 The Pellucor authors
# SPDX-License-Identifier: MIT
# The page's browser tests: the page run in Chromium, Firefox and WebKit (tests/web/engines.js) on
# synthetic images, its downloads compared byte for byte with the files of the tool itself, built
# for this machine.

include(ExternalProject)

# The tool, the image maker and the soft patches' writer for the machine the test runs on, from
# this same source tree.
find_program(PELLUCOR_HOST_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(PELLUCOR_NATIVE_DIR ${CMAKE_BINARY_DIR}/native)
ExternalProject_Add(pellucor_native
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${PELLUCOR_NATIVE_DIR}
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${PELLUCOR_HOST_CXX} -DCMAKE_BUILD_TYPE=Release
             -DBUILD_TESTING=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build . --target pellucor make_sample_image write_soft_patches
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)

# The pinned test dependencies, installed from the lock file beside a copy of it in the build
# tree, so the source tree stays clean. Again only when the lock file changes.
find_program(PELLUCOR_NODE node NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_program(PELLUCOR_NPM npm NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(PELLUCOR_WEB_TEST_DIR ${CMAKE_BINARY_DIR}/web-test)
configure_file(tests/web/package.json ${PELLUCOR_WEB_TEST_DIR}/package.json COPYONLY)
configure_file(tests/web/package-lock.json ${PELLUCOR_WEB_TEST_DIR}/package-lock.json COPYONLY)
add_custom_command(
  OUTPUT ${PELLUCOR_WEB_TEST_DIR}/node_modules/.package-lock.json
  COMMAND ${PELLUCOR_NPM} ci --no-audit --no-fund --loglevel=error
  WORKING_DIRECTORY ${PELLUCOR_WEB_TEST_DIR}
  DEPENDS ${PELLUCOR_WEB_TEST_DIR}/package-lock.json
  COMMENT "npm ci of the page test's dependencies")
add_custom_target(pellucor_web_test_deps ALL
  DEPENDS ${PELLUCOR_WEB_TEST_DIR}/node_modules/.package-lock.json)

# Each browser test file runs once per engine, as the CTest test web_<file>_<engine>; the
# screenshots go into a folder per engine below build/web/screenshots. The player's file takes
# WebKit about 160 s on an idle machine and over 300 s on a loaded one, hence the room.
set(PELLUCOR_WEB_ENGINES chromium firefox webkit)
function(pellucor_web_test file)
  foreach(engine IN LISTS PELLUCOR_WEB_ENGINES)
    add_test(NAME web_${file}_${engine}
      COMMAND ${PELLUCOR_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/tests/web/${file}.test.js)
    set_tests_properties(web_${file}_${engine} PROPERTIES
      TIMEOUT 900
      ENVIRONMENT "PELLUCOR_ENGINE=${engine};NODE_PATH=${PELLUCOR_WEB_TEST_DIR}/node_modules;PELLUCOR_PAGE=$<TARGET_FILE:pellucor_web>;PELLUCOR_TOOL=${PELLUCOR_NATIVE_DIR}/pellucor;PELLUCOR_MAKE_IMAGE=${PELLUCOR_NATIVE_DIR}/make_sample_image;PELLUCOR_WRITE_PATCHES=${PELLUCOR_NATIVE_DIR}/write_soft_patches;PELLUCOR_SCREENSHOTS=${CMAKE_BINARY_DIR}/screenshots")
  endforeach()
endfunction()

pellucor_web_test(page)
pellucor_web_test(player)
pellucor_web_test(facts)
pellucor_web_test(layout)

# The page built by hand in a folder of its own, without the environment of whoever runs it.
add_test(NAME web_build_by_hand
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR} -DBINARY=${CMAKE_BINARY_DIR}/by-hand
          -P ${CMAKE_SOURCE_DIR}/tests/web/build_by_hand.cmake)
set_tests_properties(web_build_by_hand PROPERTIES TIMEOUT 600)
