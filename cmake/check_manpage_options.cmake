# Checks that a manual page documents exactly the options a program's --help
# lists: each option in the help's option column has a .TP entry in the
# page's OPTIONS section, and no entry there names an option the program
# does not have (a stale page is as wrong as an incomplete one).
#
#   cmake -DPROGRAM=build/morvick-cli -DPAGE=docs/morvick-cli.1 -P cmake/check_manpage_options.cmake

foreach(var PROGRAM PAGE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} not given")
  endif()
endforeach()

execute_process(COMMAND ${PROGRAM} --help
  OUTPUT_VARIABLE help ERROR_VARIABLE help_err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed (${rc}): ${help_err}")
endif()

# The help's option column: an indented line that starts with a dash, up to
# the first space ("  -h,--help  Print ...", "  --mask TEXT  File ...").
set(from_help "")
string(REPLACE "\n" ";" help_lines "${help}")
foreach(line IN LISTS help_lines)
  if(line MATCHES "^[ \t]+(-[^ \t]+)")
    string(REPLACE "," ";" names "${CMAKE_MATCH_1}")
    foreach(name IN LISTS names)
      if(name MATCHES "^--?[A-Za-z][A-Za-z0-9-]*$")
        list(APPEND from_help ${name})
      endif()
    endforeach()
  endif()
endforeach()
if(NOT from_help)
  message(FATAL_ERROR "no options found in the output of ${PROGRAM} --help:\n${help}")
endif()

# The page's OPTIONS section: the line after each .TP is the entry's tag.
file(STRINGS ${PAGE} page_lines)
set(in_options FALSE)
set(tag_next FALSE)
set(from_page "")
foreach(line IN LISTS page_lines)
  if(line MATCHES "^\\.SH")
    if(line MATCHES "^\\.SH[ \t]+\"?OPTIONS")
      set(in_options TRUE)
    else()
      set(in_options FALSE)
    endif()
    continue()
  endif()
  if(NOT in_options)
    continue()
  endif()
  if(line MATCHES "^\\.TP")
    set(tag_next TRUE)
    continue()
  endif()
  if(tag_next)
    set(tag_next FALSE)
    # Drop the macro, the font changes and the quotes; \- is a dash.
    string(REGEX REPLACE "^\\.[A-Z]+[ \t]*" "" tag "${line}")
    string(REPLACE "\\-" "-" tag "${tag}")
    string(REGEX REPLACE "\\\\f[A-Z]" "" tag "${tag}")
    string(REGEX REPLACE "[\",]" " " tag "${tag}")
    string(REGEX MATCHALL "(^| )--?[A-Za-z][A-Za-z0-9-]*" names "${tag}")
    foreach(name IN LISTS names)
      string(STRIP "${name}" name)
      list(APPEND from_page ${name})
    endforeach()
  endif()
endforeach()

set(missing ${from_help})
list(REMOVE_ITEM missing ${from_page})
set(extra ${from_page})
list(REMOVE_ITEM extra ${from_help})
if(missing OR extra)
  message(FATAL_ERROR "${PAGE} and ${PROGRAM} --help disagree:\n"
    "  listed by --help, not in the page's OPTIONS: ${missing}\n"
    "  in the page's OPTIONS, not listed by --help: ${extra}")
endif()
list(JOIN from_help " " shown)
message(STATUS "${PAGE} documents every option: ${shown}")
