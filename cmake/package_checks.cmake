# Run by cpack before it packs: programs built with the sanitizers need their
# runtime and stop at the first fault, and programs configured for another
# prefix would look for their data where the package does not put it.
if(CPACK_ZORV_SANITIZE)
  message(FATAL_ERROR "This build has the sanitizers on; package a build configured "
                      "without -DZORV_SANITIZE=ON (scripts/package.sh makes one).")
endif()
if(NOT CPACK_ZORV_INSTALL_PREFIX STREQUAL CPACK_PACKAGING_INSTALL_PREFIX)
  message(FATAL_ERROR "This build is configured for ${CPACK_ZORV_INSTALL_PREFIX}; the package "
                      "installs into ${CPACK_PACKAGING_INSTALL_PREFIX}: configure with "
                      "-DCMAKE_INSTALL_PREFIX=${CPACK_PACKAGING_INSTALL_PREFIX}.")
endif()
