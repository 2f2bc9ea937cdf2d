# The Debian packages, made by CPack from the install rules, one a component:
# `zorvbasic` (component console: the command-line programs, their data and
# documentation; whatever is installed without a component of its own) and
# `zorvbasic-gui` (component gui: the window program and its manual page).
# scripts/package.sh configures a build for them (no sanitizers, prefix /usr)
# and runs cpack.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL console)
if(ZORV_GUI)
  list(APPEND CPACK_COMPONENTS_ALL gui)
endif()
set(CPACK_PACKAGE_NAME zorvbasic)
set(CPACK_PACKAGE_VENDOR "zorvbasic kit team")
set(ZORV_PACKAGE_MAINTAINER "zorvbasic kit team <maintainers@zorvbasic.invalid>"
    CACHE STRING "The Maintainer field of the Debian packages")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZORV_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Library dependencies as dpkg-shlibdeps finds them in the programs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_CONSOLE_PACKAGE_NAME zorvbasic)
set(CPACK_DEBIAN_CONSOLE_DESCRIPTION
"BASIC compiler, downloader and terminal for Zorvandel and KVX boards
A development kit for small microcontroller boards of the Zorvandel and KVX
families (AVR and PIC variants): a compiler from a line-oriented BASIC to a
compact bytecode image, the download of the image into the board's flash over
a serial port, and a terminal to the running program (zorvbasic). Also
tiledrop (tiles from BMP pictures as C arrays), kickport (resets a board
through DTR) and vboard (a virtual board on a pseudo-terminal, to try
everything without hardware). The window program is in zorvbasic-gui.")
# vboard loads SDL only for its display window.
set(CPACK_DEBIAN_CONSOLE_PACKAGE_RECOMMENDS "libsdl2-2.0-0, bash-completion")
# vboard loads libpng to write the display as a PNG; tiledrop links it, so
# dpkg-shlibdeps lists it, but a tiledrop built without PNG pictures does not.
if(NOT TILEDROP_PNG)
  set(CPACK_DEBIAN_CONSOLE_PACKAGE_DEPENDS "libpng16-16")
endif()
set(CPACK_DEBIAN_CONSOLE_PACKAGE_SUGGESTS "zorvbasic-gui, vim, avrdude")

set(CPACK_DEBIAN_GUI_PACKAGE_NAME zorvbasic-gui)
set(CPACK_DEBIAN_GUI_DESCRIPTION
"BASIC compiler, downloader and terminal for Zorvandel and KVX boards (window)
zorvbasicw does what zorvbasic does in a window: choose the serial port and
the board in its menus, load a BASIC source (compiled, then downloaded to the
board) or an image, and talk to the running program in its terminal window;
the virtual board of the zorvbasic package stands in for hardware.")
set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS "zorvbasic (= ${PROJECT_VERSION})")

# Each package has its copyright file and changelog in its documentation
# folder, as Debian policy asks.
find_program(GZIP_PROGRAM gzip REQUIRED)
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  set(ZORV_DEB_PACKAGE ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(changelog ${CMAKE_BINARY_DIR}/debian/${ZORV_DEB_PACKAGE}/changelog)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${changelog} @ONLY)
  add_custom_command(OUTPUT ${changelog}.gz
                     COMMAND ${GZIP_PROGRAM} -9 -n -c ${changelog} > ${changelog}.gz
                     DEPENDS ${changelog}
                     VERBATIM)
  add_custom_target(zorv_changelog_${component} ALL DEPENDS ${changelog}.gz)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${changelog}.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${ZORV_DEB_PACKAGE} COMPONENT ${component})
endforeach()

# Read by cpack (CPackConfig.cmake holds every CPACK_ variable), so that a
# build unfit for a package is refused there.
set(CPACK_ZORV_SANITIZE ${ZORV_SANITIZE})
set(CPACK_ZORV_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_checks.cmake)
include(CPack)
