# Dependencies of a cross build, which find_package cannot take from the host:
# the host's packages are built for the host, and their include directory is
# /usr/include, whose C library headers would shadow the target's.
#
# - CLI11 and nlohmann-json are header-only: their own folders are linked into
#   a directory of the build, and only that directory is put on the path.
# - GoogleTest is built from its sources (Debian's package googletest).

set(MORVICK_HOST_HEADERS /usr/include CACHE PATH
    "Folder holding the header-only CLI and nlohmann folders for a cross build")
set(MORVICK_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest sources to build for the target")

set(_morvick_shim ${PROJECT_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${_morvick_shim})

function(morvick_header_only_library target folder)
  if(TARGET ${target})
    return()
  endif()
  if(NOT EXISTS ${MORVICK_HOST_HEADERS}/${folder})
    message(FATAL_ERROR "${MORVICK_HOST_HEADERS}/${folder} not found (set MORVICK_HOST_HEADERS)")
  endif()
  if(NOT EXISTS ${_morvick_shim}/${folder})
    file(CREATE_LINK ${MORVICK_HOST_HEADERS}/${folder} ${_morvick_shim}/${folder} SYMBOLIC)
  endif()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_morvick_shim})
endfunction()

morvick_header_only_library(nlohmann_json::nlohmann_json nlohmann)
morvick_header_only_library(CLI11::CLI11 CLI)

if(MORVICK_BUILD_TESTS AND NOT TARGET GTest::gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  # GoogleTest is not ours to keep warning-free.
  add_subdirectory(${MORVICK_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
