# The build's version and source revision, for --version: PROJECT_VERSION,
# and what `git describe` says of the checkout when CMake configures. A build
# from a source tarball, or on a machine without git, has no revision and
# says so by leaving it empty.
#
# Defines morvick_version_header, an interface library whose users include
# "morvick_version.h" (MORVICK_VERSION, MORVICK_REVISION).

set(MORVICK_REVISION "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(
    COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} describe --tags --always --dirty
    OUTPUT_VARIABLE MORVICK_REVISION OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET RESULT_VARIABLE _morvick_git_result)
  if(NOT _morvick_git_result EQUAL 0)
    set(MORVICK_REVISION "")
  endif()
  # A commit or a checkout moves HEAD; configuring again then keeps the
  # revision true without anyone having to remember to.
  execute_process(
    COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse --absolute-git-dir
    OUTPUT_VARIABLE _morvick_git_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(
    COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse --path-format=absolute --git-common-dir
    OUTPUT_VARIABLE _morvick_git_common OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(
    COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} symbolic-ref -q HEAD
    OUTPUT_VARIABLE _morvick_git_ref OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  foreach(_f ${_morvick_git_dir}/HEAD ${_morvick_git_common}/${_morvick_git_ref} ${_morvick_git_common}/packed-refs)
    if(_morvick_git_dir AND EXISTS ${_f} AND NOT IS_DIRECTORY ${_f})
      set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_f})
    endif()
  endforeach()
endif()

set(MORVICK_VERSION ${PROJECT_VERSION})
configure_file(${CMAKE_CURRENT_LIST_DIR}/morvick_version.h.in
               ${PROJECT_BINARY_DIR}/generated/morvick_version.h @ONLY)
add_library(morvick_version_header INTERFACE)
target_include_directories(morvick_version_header INTERFACE ${PROJECT_BINARY_DIR}/generated)
message(STATUS "Morvick ${MORVICK_VERSION}, revision: ${MORVICK_REVISION}")
