# SPDX-FileCopyrightText: 2026 The Pellucor authors
# SPDX-License-Identifier: MIT
# The page: the tool's steps compiled to WebAssembly and inlined, with the page's HTML, CSS and
# script, into the one file pellucor.html. Included from the top CMakeLists.txt when building
# with Emscripten.

add_executable(pellucor_web src/web/web_entry.cc)
target_link_libraries(pellucor_web PRIVATE pellucor_guide pellucor_run)
target_compile_options(pellucor_web PRIVATE ${PELLUCOR_WARNINGS})
set(PELLUCOR_PAGE_SHELL ${CMAKE_CURRENT_SOURCE_DIR}/src/web/pellucor.html)
set(PELLUCOR_PAGE_POLICY ${CMAKE_CURRENT_SOURCE_DIR}/src/web/page_policy.js)
set_target_properties(pellucor_web PROPERTIES
  OUTPUT_NAME pellucor
  SUFFIX .html
  LINK_DEPENDS "${PELLUCOR_PAGE_SHELL};${PELLUCOR_PAGE_POLICY}")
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
  -sEXPORTED_FUNCTIONS=_malloc,_free,_pellucor_output_names,_pellucor_seed,_pellucor_name,_pellucor_patched_size,_pellucor_run,_pellucor_output,_pellucor_output_size,_pellucor_facts,_pellucor_crc32,_pellucor_crc32_combine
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
