# SPDX-License-Identifier: MIT
# Writes Debian's changelog.gz and copyright into QUENDAL_DOC_DIR, from CHANGELOG.md and LICENSE
# in QUENDAL_SOURCE_DIR, for the .deb. Run by cpack's install of the debian component, so that
# only the making of a .deb writes them. SOURCE_DATE_EPOCH, set by the release, dates the newest
# entry.
cmake_policy(SET CMP0007 NEW)  # keep the licence's empty lines in the list
include(${CMAKE_CURRENT_LIST_DIR}/release-stamp.cmake)
if(NOT QUENDAL_RELEASE_STAMP STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} ${QUENDAL_RELEASE_STAMP})
endif()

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
file(STRINGS ${QUENDAL_SOURCE_DIR}/CHANGELOG.md changelog_lines ENCODING UTF-8)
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
    set(release_trailer "\n -- ${QUENDAL_CONTACT}  ${weekday}, ${CMAKE_MATCH_4} ${month_name} ${year} ${entry_time} +0000\n\n")
  elseif(line MATCHES "^- (.*)$")
    string(APPEND debian_changelog "  * ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  ([^ ].*)$" AND NOT release_trailer STREQUAL "")
    string(APPEND debian_changelog "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
string(REGEX REPLACE "\n\n$" "\n" debian_changelog "${debian_changelog}${release_trailer}")
file(MAKE_DIRECTORY ${QUENDAL_DOC_DIR})
file(WRITE ${QUENDAL_DOC_DIR}/changelog "${debian_changelog}")
# gzip -9n: no name and no time stamp in the header, so the bytes depend on the text alone.
execute_process(COMMAND gzip -9nf ${QUENDAL_DOC_DIR}/changelog COMMAND_ERROR_IS_FATAL ANY)

# The licence in Debian's machine-readable copyright format (Debian calls MIT "Expat").
file(STRINGS ${QUENDAL_SOURCE_DIR}/LICENSE license_lines ENCODING UTF-8)
set(copyright_text "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
string(APPEND copyright_text "Upstream-Name: quendal\nUpstream-Contact: ${QUENDAL_CONTACT}\n\n")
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
file(WRITE ${QUENDAL_DOC_DIR}/copyright "${copyright_text}")
# Plain permissions whatever the umask of the one who packs.
file(CHMOD ${QUENDAL_DOC_DIR}/copyright ${QUENDAL_DOC_DIR}/changelog.gz
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
