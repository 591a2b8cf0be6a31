# SPDX-License-Identifier: MIT
# What `cmake --install` puts where (the program and its manual; on Windows, the zip's folder),
# and the Debian package that `cpack -G DEB` makes of it, which alone adds Debian's copyright and
# changelog files.

# Directories made by the install are 0755 whatever the umask, in a package too.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

if(WIN32)
  set(program_dir .)  # the zip holds one flat folder
else()
  set(program_dir ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS quendal RUNTIME DESTINATION ${program_dir})

if(WIN32)
  # Windows has no man: the manual goes along as plain text with CR LF line ends, beside the
  # README, the licence and the changes.
  find_program(GROFF groff REQUIRED)
  add_custom_command(OUTPUT quendal.txt
    COMMAND ${GROFF} -man -Tascii -P-cbou ${PROJECT_BINARY_DIR}/quendal.1
            | sed -e "s/$/\\r/" > quendal.txt
    DEPENDS ${PROJECT_BINARY_DIR}/quendal.1 VERBATIM)
  add_custom_target(manual_text ALL DEPENDS quendal.txt)
  install(FILES ${PROJECT_BINARY_DIR}/quendal.txt README.md LICENSE CHANGELOG.md
          DESTINATION .)
  return()
endif()

# Debian wants the manual and the changes compressed, with gzip -9n (no name and
# no time stamp in the header, so the bytes depend on the text alone).
find_program(GZIP gzip REQUIRED)
function(gzip_file source target)
  execute_process(COMMAND ${GZIP} -9nc ${source} OUTPUT_FILE ${target} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

gzip_file(${PROJECT_BINARY_DIR}/quendal.1 ${PROJECT_BINARY_DIR}/quendal.1.gz)
install(FILES ${PROJECT_BINARY_DIR}/quendal.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The day of the week of a date, as Debian's changelog wants it (Zeller's congruence).
function(weekday_of year month day out)
  if(month LESS 3)
    math(EXPR month "${month} + 12")
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR index "(${day} + (13 * (${month} + 1)) / 5 + ${year} + ${year} / 4 - ${year} / 100 + ${year} / 400) % 7")
  set(names Sat Sun Mon Tue Wed Thu Fri)
  list(GET names ${index} name)
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# CHANGELOG.md ("## VERSION - YYYY-MM-DD" and "- " items, continued by indented lines) in the
# format of Debian's changelog, newest release first, as the file has them.
set(CPACK_PACKAGE_CONTACT "quendal maintainers <maintainers@quendal.invalid>")
file(STRINGS CHANGELOG.md changelog_lines ENCODING UTF-8)
set(debian_changelog "")
set(release_trailer "")
# Entries are dated at midnight, but the newest on the day of the release's time stamp, which
# takes that time: two releases on one day still follow each other in time, as Debian asks.
string(TIMESTAMP release_day "%Y-%m-%d" UTC)
string(TIMESTAMP release_time "%H:%M:%S" UTC)
set(newest_entry TRUE)
set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^## ([0-9.]+) - ([0-9]+)-([0-9]+)-([0-9]+)$")
    string(APPEND debian_changelog "${release_trailer}quendal (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
    set(year ${CMAKE_MATCH_2})
    math(EXPR month "${CMAKE_MATCH_3}")
    math(EXPR day "${CMAKE_MATCH_4}")
    math(EXPR month_index "${month} - 1")
    list(GET month_names ${month_index} month_name)
    weekday_of(${year} ${month} ${day} weekday)
    set(entry_time 00:00:00)
    if(newest_entry AND "${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4}" STREQUAL release_day)
      set(entry_time ${release_time})
    endif()
    set(newest_entry FALSE)
    set(release_trailer "\n -- ${CPACK_PACKAGE_CONTACT}  ${weekday}, ${CMAKE_MATCH_4} ${month_name} ${year} ${entry_time} +0000\n\n")
  elseif(line MATCHES "^- (.*)$")
    string(APPEND debian_changelog "  * ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  ([^ ].*)$" AND NOT release_trailer STREQUAL "")
    string(APPEND debian_changelog "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
string(REGEX REPLACE "\n\n$" "\n" debian_changelog "${debian_changelog}${release_trailer}")
file(WRITE ${PROJECT_BINARY_DIR}/changelog "${debian_changelog}")
gzip_file(${PROJECT_BINARY_DIR}/changelog ${PROJECT_BINARY_DIR}/changelog.gz)

# The licence in Debian's machine-readable copyright format (Debian calls MIT "Expat").
file(STRINGS LICENSE license_lines ENCODING UTF-8)
set(copyright_text "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
string(APPEND copyright_text "Upstream-Name: quendal\nUpstream-Contact: ${CPACK_PACKAGE_CONTACT}\n\n")
string(APPEND copyright_text "Files: *\nCopyright: 2026 the quendal developers\nLicense: Expat\n\n")
string(APPEND copyright_text "License: Expat\n")
list(REMOVE_AT license_lines 0 1)  # the title "MIT License" and the blank line after it
foreach(line IN LISTS license_lines)
  if(line STREQUAL "")
    string(APPEND copyright_text " .\n")
  else()
    string(APPEND copyright_text " ${line}\n")
  endif()
endforeach()
file(WRITE ${PROJECT_BINARY_DIR}/copyright "${copyright_text}")
# These two are Debian's formats: the .deb gets them, a plain install does not, so that a
# distribution's own helpers can write theirs.
install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
# The .deb's program carries no .comment section (the compilers' names), as dh_strip leaves it.
find_program(OBJCOPY NAMES ${CMAKE_OBJCOPY} objcopy)
install(CODE "execute_process(COMMAND ${OBJCOPY} --remove-section=.comment
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quendal\"
                COMMAND_ERROR_IS_FATAL ANY)"
        COMPONENT debian EXCLUDE_FROM_ALL)

# cpack -G DEB in the build folder makes the Debian package: dynamically linked, as Debian
# wants, stripped, with its library dependencies found by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME quendal)
set(CPACK_PACKAGE_VENDOR "the quendal developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "show how a RIFF WAVE file is laid out, header by header")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "quendal walks a RIFF sound file of the WAVE kind from front to back and"
  "prints every header it meets, the RIFF header, the format chunk and every"
  "further chunk, with the running read position. Chunk contents are skipped"
  "by reading them, never decoded. Every run ends with the last read position"
  "and a return code that is also the exit status."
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
