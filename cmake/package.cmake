# The Debian package, made by CPack from the install rules. scripts/package.sh
# configures a build for it (no sanitizers, prefix /usr) and runs cpack.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvbasic)
set(CPACK_PACKAGE_VENDOR "zorvbasic kit team")
set(ZORV_PACKAGE_MAINTAINER "zorvbasic kit team <maintainers@zorvbasic.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZORV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "BASIC compiler, downloader and terminal for Zorvandel and KVX boards")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"A development kit for small microcontroller boards of the Zorvandel and KVX
families (AVR and PIC variants): a compiler from a line-oriented BASIC to a
compact bytecode image, the download of the image into the board's flash over
a serial port, and a terminal to the running program, on the command line
(zorvbasic) and in a window (zorvbasicw). Also tiledrop (tiles from BMP
pictures as C arrays), kickport (resets a board through DTR) and vboard (a
virtual board on a pseudo-terminal, to try everything without hardware).")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Library dependencies as dpkg-shlibdeps finds them in the programs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "vim, avrdude")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Read by cpack (CPackConfig.cmake holds every CPACK_ variable), so that a
# build unfit for a package is refused there.
set(CPACK_ZORV_SANITIZE ${ZORV_SANITIZE})
set(CPACK_ZORV_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_checks.cmake)
include(CPack)
