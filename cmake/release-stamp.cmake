# SPDX-License-Identifier: MIT
# The release's time stamp, in seconds since 1970: SOURCE_DATE_EPOCH when set, else the stamp that
# a source tarball carries (packaging/source-date-epoch, filled in by git archive), else the last
# commit's time. Sets QUENDAL_RELEASE_STAMP (empty when there is none) when included; run as a
# script, prints it for the release:
#   cmake -P cmake/release-stamp.cmake
get_filename_component(stamp_source_dir ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(QUENDAL_RELEASE_STAMP "$ENV{SOURCE_DATE_EPOCH}")
if(QUENDAL_RELEASE_STAMP STREQUAL "")
  file(STRINGS ${stamp_source_dir}/packaging/source-date-epoch QUENDAL_RELEASE_STAMP
       REGEX "^[0-9]+$")
endif()
if(QUENDAL_RELEASE_STAMP STREQUAL "" AND EXISTS ${stamp_source_dir}/.git)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY ${stamp_source_dir} OUTPUT_VARIABLE QUENDAL_RELEASE_STAMP
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(QUENDAL_RELEASE_STAMP STREQUAL "")
    message(FATAL_ERROR "no time stamp: not a git checkout nor a source tarball")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${QUENDAL_RELEASE_STAMP})
endif()
