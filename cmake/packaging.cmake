# SPDX-License-Identifier: MIT
# What `cmake --install` puts where (the programs and their manuals; on Windows, the zip's
# folder), and the Debian package that `cpack -G DEB` makes of it, which alone adds Debian's
# copyright and changelog files.

# Directories made by the install are 0755 whatever the umask, in a package too.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

if(WIN32)
  set(program_dir .)  # the zip holds one flat folder
else()
  set(program_dir ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS ${QUENDAL_PROGRAMS} RUNTIME DESTINATION ${program_dir})

if(WIN32)
  # Windows has no man: the manuals go along as plain text with CR LF line ends, beside the
  # README, the licence and the changes.
  find_program(GROFF groff REQUIRED)
  foreach(manual IN LISTS QUENDAL_MANUALS)
    add_custom_command(OUTPUT ${manual}.txt
      COMMAND ${GROFF} -man -Tascii -P-cbou ${PROJECT_BINARY_DIR}/${manual}.1
              | sed -e "s/$/\\r/" > ${manual}.txt
      DEPENDS ${PROJECT_BINARY_DIR}/${manual}.1 VERBATIM)
    list(APPEND manual_files ${PROJECT_BINARY_DIR}/${manual}.txt)
  endforeach()
  add_custom_target(manual_text ALL DEPENDS ${manual_files})
  install(FILES ${manual_files} README.md LICENSE CHANGELOG.md DESTINATION .)
  return()
endif()

# The manuals compressed as distributions ship them, with gzip -9n (no name and no time stamp in
# the header, so the bytes depend on the text alone), when they are built.
foreach(manual IN LISTS QUENDAL_MANUALS)
  add_custom_command(OUTPUT ${manual}.1.gz
    COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/${manual}.1 > ${manual}.1.gz
    DEPENDS ${PROJECT_BINARY_DIR}/${manual}.1 VERBATIM)
  list(APPEND manual_files ${PROJECT_BINARY_DIR}/${manual}.1.gz)
endforeach()
add_custom_target(manuals ALL DEPENDS ${manual_files})
install(FILES ${manual_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Debian's copyright and changelog, made from LICENSE and CHANGELOG.md only when the .deb is made
# (cpack installs this component; a plain install does not, so that a distribution's own
# helpers can write theirs).
set(CPACK_PACKAGE_CONTACT "quendal maintainers <maintainers@quendal.invalid>")
install(CODE "
  set(QUENDAL_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
  set(QUENDAL_CONTACT \"${CPACK_PACKAGE_CONTACT}\")
  set(QUENDAL_DOC_DIR \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/debian-files.cmake\")"
  COMPONENT debian EXCLUDE_FROM_ALL)
# The .deb's programs carry no .comment section (the compilers' names), as dh_strip leaves it.
find_program(OBJCOPY NAMES ${CMAKE_OBJCOPY} objcopy)
foreach(program IN LISTS QUENDAL_PROGRAMS)
  install(CODE "execute_process(COMMAND ${OBJCOPY} --remove-section=.comment
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                  COMMAND_ERROR_IS_FATAL ANY)"
          COMPONENT debian EXCLUDE_FROM_ALL)
endforeach()

# cpack -G DEB in the build folder makes the Debian package: dynamically linked, as Debian
# wants, stripped, with its library dependencies found by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME quendal)
set(CPACK_PACKAGE_VENDOR "the quendal developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "check RIFF WAVE files and show how they are laid out")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "quendal walks a RIFF sound file of the WAVE kind from front to back and"
  "prints every header it meets, the RIFF header, the format chunk and every"
  "further chunk, with the running read position. Chunk contents are skipped"
  "by reading them, never decoded. Every run ends with the last read position"
  "and a return code that is also the exit status."
  "."
  "quendal-layout tells whether WAVE files, or folders of them, are sound:"
  "it reads the chunks that a file's own lengths declare, names every fault"
  "with its code and byte, and tells where the walk leaves the chunks, and"
  "why. It writes text or JSON Lines."
  "."
  "It is meant for debugging audio files and the tools that write them; its"
  "output is stable text, made to be read and diffed.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# One package of both components: the install's and Debian's own files.
set(CPACK_COMPONENTS_ALL Unspecified debian)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
include(CPack)
