# SPDX-FileCopyrightText: 2026 The Pellucor authors
# SPDX-License-Identifier: MIT
# The page: the tool's steps compiled to WebAssembly and inlined, with the page's HTML, CSS and
# script, into the one file pellucor.html. Included from the top CMakeLists.txt when building
# with Emscripten.

add_executable(pellucor_web src/web/web_entry.cc)
target_link_libraries(pellucor_web PRIVATE pellucor_guide pellucor_run pellucor_patch)
target_compile_options(pellucor_web PRIVATE ${PELLUCOR_WARNINGS})

# The page's template with the parts of its script that are files of their own joined in, which
# Emscripten then fills with its own script.
set(PELLUCOR_PAGE_TEMPLATE ${CMAKE_CURRENT_SOURCE_DIR}/src/web/pellucor.html)
set(PELLUCOR_PAGE_PARTS ${CMAKE_CURRENT_SOURCE_DIR}/src/web/checksums.js)
set(PELLUCOR_PAGE_JOIN ${CMAKE_CURRENT_SOURCE_DIR}/src/web/join_page.cmake)
set(PELLUCOR_PAGE_SHELL ${CMAKE_CURRENT_BINARY_DIR}/pellucor_shell.html)
add_custom_command(OUTPUT ${PELLUCOR_PAGE_SHELL}
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${PELLUCOR_PAGE_TEMPLATE} -DOUTPUT=${PELLUCOR_PAGE_SHELL}
          -P ${PELLUCOR_PAGE_JOIN}
  DEPENDS ${PELLUCOR_PAGE_TEMPLATE} ${PELLUCOR_PAGE_PARTS} ${PELLUCOR_PAGE_JOIN}
  COMMENT "The page's template with its script's parts joined in"
  VERBATIM)
add_custom_target(pellucor_page_shell DEPENDS ${PELLUCOR_PAGE_SHELL})
add_dependencies(pellucor_web pellucor_page_shell)

set(PELLUCOR_PAGE_POLICY ${CMAKE_CURRENT_SOURCE_DIR}/src/web/page_policy.js)
set_target_properties(pellucor_web PROPERTIES
  OUTPUT_NAME pellucor
  SUFFIX .html
  LINK_DEPENDS "${PELLUCOR_PAGE_SHELL};${PELLUCOR_PAGE_POLICY}")
# Emscripten's optimizer runs on Node.js and needs acorn, which Debian installs where Node.js
# looks only when NODE_PATH names it: the link names it itself, so that any build finds it.
find_path(PELLUCOR_NODE_MODULES acorn/package.json PATHS /usr/share/nodejs /usr/lib/nodejs
  NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set_target_properties(pellucor_web PROPERTIES
  CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${PELLUCOR_NODE_MODULES}")
target_link_options(pellucor_web PRIVATE
  --shell-file ${PELLUCOR_PAGE_SHELL}
  # One file that opens from disk: a module script or a fetch of a .wasm beside it would be
  # blocked there.
  -sSINGLE_FILE=1
  -sENVIRONMENT=web
  -sFILESYSTEM=0
  # The minifier of HTML is an npm package that Debian's emscripten does not ship.
  -sMINIFY_HTML=0
  # An image of up to 64 MiB is held, and made into its patched copy where it lies.
  -sALLOW_MEMORY_GROWTH=1
  # The functions the page calls are those web_entry.cc marks EMSCRIPTEN_KEEPALIVE.
  -sINCOMING_MODULE_JS_API=onRuntimeInitialized,onAbort,print,printErr)

# The page's policy names its inline scripts and styles by their hashes, once Emscripten has put
# its script in. Emscripten itself runs on Node.js.
find_program(PELLUCOR_NODE node NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_custom_command(TARGET pellucor_web POST_BUILD
  COMMAND ${PELLUCOR_NODE} ${PELLUCOR_PAGE_POLICY} $<TARGET_FILE:pellucor_web>
  COMMENT "The page's policy names its scripts and styles by their hashes"
  VERBATIM)

if(BUILD_TESTING)
  include(src/web/web_tests.cmake)
endif()
