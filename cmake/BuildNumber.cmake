# The build number the app reports and the updater compares (a feed's
# versions must be newer). Given on the command line for a release; else the
# number of commits of the git checkout, so that no build of this source goes
# out as build 0 (which any version would count as newer). Only a source
# without git history builds as 0, and such a build never updates itself.
if(QV_BUILD_NUMBER STREQUAL "")
  find_package(Git QUIET)
  set(QV_BUILD_NUMBER_RESOLVED 0)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE count OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND count MATCHES "^[0-9]+$")
      set(QV_BUILD_NUMBER_RESOLVED ${count})
    endif()
  endif()
  set(QV_BUILD_NUMBER ${QV_BUILD_NUMBER_RESOLVED})
endif()
if(NOT QV_BUILD_NUMBER MATCHES "^[0-9]+$")
  message(FATAL_ERROR "QV_BUILD_NUMBER must be a whole number, not '${QV_BUILD_NUMBER}'")
endif()
if(QV_BUILD_NUMBER EQUAL 0 AND CMAKE_BUILD_TYPE STREQUAL "Release")
  message(FATAL_ERROR "A release needs a build number: give -DQV_BUILD_NUMBER=<n> (or build from a git checkout)")
endif()
