# Run by CPack on the staged files before it builds the Debian package: drops
# the .comment and .note sections of the programs (the compiler's and the
# linker's names), which CMake's strip leaves and nothing at run time reads,
# as Debian's own dh_strip does.
# One package: <staging>/usr/bin; one a component: <staging>/<component>/usr/bin.
file(GLOB_RECURSE _programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/*/bin/*")
foreach(_p IN LISTS _programs)
  execute_process(COMMAND ${CPACK_MORVICK_OBJCOPY} --remove-section=.comment --remove-section=.note ${_p}
                  RESULT_VARIABLE _rc ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "objcopy could not trim ${_p}: ${_err}")
  endif()
endforeach()
