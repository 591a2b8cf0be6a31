# SPDX-License-Identifier: MIT
# The version stands in VERSION; the RPM recipe and the changes must name the same one.
#   cmake -DSOURCE_DIR=... -P tests/versions_agree.cmake
file(STRINGS ${SOURCE_DIR}/VERSION version LIMIT_COUNT 1)
file(STRINGS ${SOURCE_DIR}/packaging/quendal.spec spec_version REGEX "^Version:")
string(REGEX REPLACE "^Version:[ \t]+" "" spec_version "${spec_version}")
file(STRINGS ${SOURCE_DIR}/packaging/quendal.spec spec_entry REGEX "^\\* .* - [0-9.]+-[0-9]+$")
list(GET spec_entry 0 spec_entry)
string(REGEX REPLACE "^.* - ([0-9.]+)-[0-9]+$" "\\1" spec_entry "${spec_entry}")
file(STRINGS ${SOURCE_DIR}/CHANGELOG.md changes REGEX "^## [0-9.]+ - ")
list(GET changes 0 changes)
string(REGEX REPLACE "^## ([0-9.]+) - .*$" "\\1" changes "${changes}")
foreach(place IN ITEMS spec_version spec_entry changes)
  if(NOT ${place} STREQUAL version)
    message(FATAL_ERROR "VERSION says ${version}, ${place} says ${${place}}")
  endif()
endforeach()
message(STATUS "version ${version} everywhere")
