# SPDX-License-Identifier: MIT
# The hardening that Debian builds with, for the project's own packages and downloads: fortified
# libc calls, a stack protector, and relocations made read-only and bound at start. Each is added
# only where the packager's flags (CXXFLAGS, LDFLAGS) do not already choose it, so that their
# choice wins and nothing is defined twice; linker options only where the linker takes them.
include(CheckLinkerFlag)

if(CMAKE_BUILD_TYPE)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
  set(packager_compile_flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}}")
else()
  set(packager_compile_flags "${CMAKE_CXX_FLAGS}")
endif()
set(packager_link_flags "${CMAKE_EXE_LINKER_FLAGS}")

add_library(quendal_hardening INTERFACE)

# Links with option unless the packager's linker flags match pattern or the linker refuses it.
function(harden_link option pattern)
  if(NOT packager_link_flags MATCHES "${pattern}")
    string(MAKE_C_IDENTIFIER "QUENDAL_LINKER_TAKES${option}" accepted)
    check_linker_flag(CXX "${option}" ${accepted})
    if(${accepted})
      target_link_options(quendal_hardening INTERFACE ${option})
    endif()
  endif()
endfunction()

if(QUENDAL_HARDENING AND NOT QUENDAL_SANITIZE AND NOT QUENDAL_FUZZ)
  # Fortified calls need the optimiser; a Debug build has none.
  if(NOT packager_compile_flags MATCHES "_FORTIFY_SOURCE")
    target_compile_definitions(quendal_hardening INTERFACE
      $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endif()
  if(NOT packager_compile_flags MATCHES "-f(no-)?stack-protector")
    target_compile_options(quendal_hardening INTERFACE -fstack-protector-strong)
  endif()
  harden_link(-Wl,-z,relro "relro")
  harden_link(-Wl,-z,now "(-z,|-z )(now|lazy)")
endif()
target_link_libraries(quendal_core PRIVATE quendal_hardening)
foreach(program IN LISTS QUENDAL_PROGRAMS)
  target_link_libraries(${program} PRIVATE quendal_hardening)
endforeach()

# A dynamic program records only the libraries it uses.
if(NOT QUENDAL_STATIC AND NOT packager_link_flags MATCHES "as-needed")
  check_linker_flag(CXX "-Wl,--as-needed" QUENDAL_LINKER_TAKES_AS_NEEDED)
  if(QUENDAL_LINKER_TAKES_AS_NEEDED)
    foreach(program IN LISTS QUENDAL_PROGRAMS)
      target_link_options(${program} PRIVATE -Wl,--as-needed)
    endforeach()
  endif()
endif()
