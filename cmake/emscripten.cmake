# SPDX-License-Identifier: MIT
# Builds quendal for WebAssembly with Debian's emscripten (package emscripten; its optimiser also
# needs node-acorn and NODE_PATH=/usr/share/nodejs):
#   cmake -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake && cmake --build build-web
# It makes quendal.js, the program for node on the real file system (node quendal.js FILE), and
# quendal-<version>-web.html, the page that walks a file in the browser.
execute_process(COMMAND em-config EMSCRIPTEN_ROOT OUTPUT_VARIABLE emscripten_root
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
include(${emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)
# Debian's emscripten runs its JavaScript optimiser under the system's node, which finds Debian's
# acorn only through NODE_PATH.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
