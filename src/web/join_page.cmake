# SPDX-FileCopyrightText: 2026 The Pellucor authors
# SPDX-License-Identifier: MIT
# Writes the page's template with its script's parts joined in: each line "//@join FILE" of
# TEMPLATE becomes the text of FILE, a file beside the template, in OUTPUT.
#
#   cmake -DTEMPLATE=src/web/pellucor.html -DOUTPUT=build/web/pellucor_shell.html -P join_page.cmake

file(READ "${TEMPLATE}" page)
get_filename_component(dir "${TEMPLATE}" DIRECTORY)
string(REGEX MATCHALL "//@join [^\n]*" joins "${page}")
if(NOT joins)
  message(FATAL_ERROR "${TEMPLATE} joins no part")
endif()
foreach(join IN LISTS joins)
  string(REGEX REPLACE "^//@join " "" part "${join}")
  if(NOT EXISTS "${dir}/${part}")
    message(FATAL_ERROR "${TEMPLATE}: no ${part} to join in")
  endif()
  file(READ "${dir}/${part}" text)
  string(REPLACE "${join}\n" "${text}" page "${page}")
endforeach()
file(WRITE "${OUTPUT}" "${page}")
