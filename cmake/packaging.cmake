# What is installed beside the programs (manual pages, the software centre's
# entry), and the packages CPack makes of it:
#
#   native build:  cpack -G DEB  ->  morvick-cli_1.2-1_amd64.deb (the command line)
#                                    morvick_1.2-1_amd64.deb (the window)
#   mingw build:   cpack -G ZIP  ->  morvick-cli-1.2-win64.zip
#
# Files only a package needs (Debian's copyright and changelog, the zip's
# layout) are in components that `cmake --install` leaves out. Install rules
# come with MORVICK_INSTALL, CPack's configuration with MORVICK_PACKAGING
# (both on only when Morvick is the top project).

# The page must keep up with the program: every option --help lists is
# described, and no option that is gone. Not in a cross build, whose program
# this machine cannot start.
if(MORVICK_BUILD_TESTS AND TARGET morvick-cli AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME manpage_options
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:morvick-cli> -DPAGE=${PROJECT_SOURCE_DIR}/docs/morvick-cli.1
            -P ${PROJECT_SOURCE_DIR}/cmake/check_manpage_options.cmake)
endif()

if(NOT MORVICK_INSTALL)
  if(MORVICK_PACKAGING)
    message(STATUS "Morvick's packages left out: MORVICK_INSTALL is off")
  endif()
  return()
endif()

set(MORVICK_HOMEPAGE "https://tolvane.example/morvick" CACHE STRING
    "Web address of the project, for the package, the software centre's entry and its screenshot")
set(MORVICK_MAINTAINER "Tolvane <morvick@tolvane.example>" CACHE STRING
    "Name and address of whoever answers for the Debian package")
set(MORVICK_APPSTREAM_ID "com.tolvane.Morvick")
# The release's date, for the software centre and Debian's changelog.
set(MORVICK_RELEASE_DATE "2026-12-16")
set(MORVICK_RELEASE_DATE_RFC2822 "Wed, 16 Dec 2026 12:00:00 +0000")

set(_pkg_out ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${_pkg_out})

set(CPACK_PACKAGE_NAME morvick)
set(CPACK_PACKAGE_VENDOR Tolvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "measure how fast files can be read from a disk or a share")
set(CPACK_PACKAGE_HOMEPAGE_URL ${MORVICK_HOMEPAGE})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  if(NOT MORVICK_PACKAGING)
    return()
  endif()
  # The zip: morvick-cli.exe (static, needs no DLLs), a README and the licence,
  # in a folder of its own.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "morvick-cli-${PROJECT_VERSION}-win64")
  set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};winzip;/")
  if(TARGET morvick-cli)
    install(TARGETS morvick-cli RUNTIME DESTINATION . COMPONENT winzip EXCLUDE_FROM_ALL)
  endif()
  # Text for Notepad: CRLF line ends.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in ${_pkg_out}/README.txt
                 @ONLY NEWLINE_STYLE WIN32)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${_pkg_out}/LICENSE.txt COPYONLY)
  file(READ ${_pkg_out}/LICENSE.txt _licence)
  string(REPLACE "\r\n" "\n" _licence "${_licence}")
  string(REPLACE "\n" "\r\n" _licence "${_licence}")
  file(WRITE ${_pkg_out}/LICENSE.txt "${_licence}")
  install(FILES ${_pkg_out}/README.txt ${_pkg_out}/LICENSE.txt DESTINATION . COMPONENT winzip EXCLUDE_FROM_ALL)
  include(CPack)
  return()
endif()

# Manual pages, compressed as Debian keeps them (gzip -9n: no name, no time,
# so two builds give the same bytes).
find_program(MORVICK_GZIP gzip)
set(_man_pages "")
if(TARGET morvick-cli)
  list(APPEND _man_pages morvick-cli)
endif()
if(TARGET morvick)
  list(APPEND _man_pages morvick)
endif()
set(_man_outputs "")
# Each page goes with its program: the command line's in component cli, the
# window's in component window, so that the server's package holds no part
# of the window.
set(_man_component_morvick-cli cli)
set(_man_component_morvick window)
foreach(page IN LISTS _man_pages)
  set(_src ${PROJECT_SOURCE_DIR}/docs/${page}.1)
  if(MORVICK_GZIP)
    add_custom_command(OUTPUT ${_pkg_out}/${page}.1.gz
      COMMAND ${MORVICK_GZIP} -9n -c ${_src} > ${_pkg_out}/${page}.1.gz
      DEPENDS ${_src} VERBATIM)
    set(_page_file ${_pkg_out}/${page}.1.gz)
  else()
    set(_page_file ${_src})
  endif()
  list(APPEND _man_outputs ${_page_file})
  install(FILES ${_page_file} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${_man_component_${page}})
endforeach()
if(_man_outputs)
  add_custom_target(morvick_man_pages ALL DEPENDS ${_man_outputs})
endif()

set(MORVICK_CLI_APPSTREAM_ID "com.tolvane.MorvickCli")
if(TARGET morvick-cli)
  configure_file(${PROJECT_SOURCE_DIR}/cli/morvick-cli.metainfo.xml.in
                 ${_pkg_out}/${MORVICK_CLI_APPSTREAM_ID}.metainfo.xml @ONLY)
  install(FILES ${_pkg_out}/${MORVICK_CLI_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
          COMPONENT cli)
endif()
if(TARGET morvick)
  configure_file(${PROJECT_SOURCE_DIR}/app/morvick.metainfo.xml.in
                 ${_pkg_out}/${MORVICK_APPSTREAM_ID}.metainfo.xml @ONLY)
  install(FILES ${_pkg_out}/${MORVICK_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
          COMPONENT window)
endif()

if(NOT MORVICK_PACKAGING)
  return()
endif()

# The Debian packages, two as Debian splits such programs: morvick-cli (the
# command line and its page, nothing of Qt: what servers and a fleet's hosts
# install) and morvick (the window, its desktop and software-centre entries
# and its page), which depends on morvick-cli of the same version. Their
# other dependencies are what dpkg-shlibdeps finds each program linked
# against (Qt for the window only, the C++ run-time), not a list kept by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(TARGET morvick)
  list(APPEND CPACK_COMPONENTS_ALL window)
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SOURCE morvick)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MORVICK_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${MORVICK_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_MORVICK_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/strip_notes.cmake)
set(CPACK_DEBIAN_CLI_PACKAGE_NAME morvick-cli)
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME morvick)
set(CPACK_DEBIAN_WINDOW_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION utils)
# Appended to by dpkg-shlibdeps' findings.
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS
    "morvick-cli (= ${CPACK_DEBIAN_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})")
set(CPACK_DEBIAN_CLI_DESCRIPTION
  "measure how fast files can be read from a disk or a share (command line)\n"
  "Morvick surveys a directory tree (the files that match the masks, their\n"
  "bytes and the subdirectories), then reads every counted file whole, timing\n"
  "each one, and reports totals, times, speeds and progress.\n"
  "\n"
  "This package holds morvick-cli, for servers, scripts and fleets of hosts,\n"
  "which prints a table or JSON, can evict each file from the page cache so\n"
  "that the figures are the device's, and merges the reports of many hosts.\n"
  "It needs no graphical libraries.")
set(CPACK_DEBIAN_WINDOW_DESCRIPTION
  "measure how fast files can be read from a disk or a share (window)\n"
  "Morvick surveys a directory tree (the files that match the masks, their\n"
  "bytes and the subdirectories), then reads every counted file whole, timing\n"
  "each one, and shows totals, times, speeds and progress as it goes.\n"
  "\n"
  "This package holds the window, morvick. The command line comes with it, in\n"
  "the package morvick-cli.")
# The first line of each is its package's summary: the common one would
# otherwise be put in front of both.
unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
string(REPLACE ";" "" CPACK_DEBIAN_CLI_DESCRIPTION "${CPACK_DEBIAN_CLI_DESCRIPTION}")
string(REPLACE ";" "" CPACK_DEBIAN_WINDOW_DESCRIPTION "${CPACK_DEBIAN_WINDOW_DESCRIPTION}")

# Each package's own copyright and changelog, in its own doc folder; only a
# package has them (EXCLUDE_FROM_ALL keeps them out of `cmake --install`,
# CPack installs each component by name).
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in ${_pkg_out}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${_pkg_out}/changelog.Debian @ONLY)
if(MORVICK_GZIP)
  add_custom_command(OUTPUT ${_pkg_out}/changelog.Debian.gz
    COMMAND ${MORVICK_GZIP} -9n -c ${_pkg_out}/changelog.Debian > ${_pkg_out}/changelog.Debian.gz
    DEPENDS ${_pkg_out}/changelog.Debian VERBATIM)
  add_custom_target(morvick_debian_changelog ALL DEPENDS ${_pkg_out}/changelog.Debian.gz)
endif()
foreach(_component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${_component} _upper)
  set(_doc ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${_upper}_PACKAGE_NAME})
  install(FILES ${_pkg_out}/copyright DESTINATION ${_doc} COMPONENT ${_component} EXCLUDE_FROM_ALL)
  if(MORVICK_GZIP)
    install(FILES ${_pkg_out}/changelog.Debian.gz DESTINATION ${_doc} COMPONENT ${_component} EXCLUDE_FROM_ALL)
  endif()
endforeach()

include(CPack)
