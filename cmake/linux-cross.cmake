# SPDX-License-Identifier: MIT
# Cross-compiles a statically linked quendal for another Linux CPU with Debian's cross compilers
# (package g++-<triple>), for example:
#   cmake -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/linux-cross.cmake -DQUENDAL_TRIPLE=s390x-linux-gnu
# Triples: i686-linux-gnu, arm-linux-gnueabihf, aarch64-linux-gnu, s390x-linux-gnu, and
# x86_64-linux-gnu for this machine's own CPU. The program runs under qemu-user (qemu-s390x ...).
if(NOT QUENDAL_TRIPLE)
  message(FATAL_ERROR "cmake/linux-cross.cmake needs -DQUENDAL_TRIPLE=<triple>, such as s390x-linux-gnu")
endif()
# try_compile projects configure with this file too and need the triple passed on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUENDAL_TRIPLE)

set(CMAKE_SYSTEM_NAME Linux)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${QUENDAL_TRIPLE}")
set(CMAKE_C_COMPILER ${QUENDAL_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QUENDAL_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${QUENDAL_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# One file to copy and run on any Linux of that CPU, with no libraries to match.
set(QUENDAL_STATIC ON CACHE BOOL "Link the program statically")
