# Installation of the program and its manual page, and the Debian package
# (the Windows build's ZIP archive: windows_packaging.cmake).
#
#   cmake --install build --prefix /usr/local   # bin/ and share/man/man1/
#   (cd build && cpack -G DEB)                  # kolvenbrisander_<version>_<arch>.deb
#
# The package version is the program's own version text (PROJECT_VERSION is
# read from src/driver/version.hpp by the root CMakeLists.txt), so the title
# line, the documents and the package always name the same version.

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows_packaging.cmake)
  return()
endif()

install(TARGETS kolvenbrisander RUNTIME DESTINATION bin)

include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/man/kolvenbrisander.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME kolvenbrisander)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kolvenbrisander")
set(CPACK_PACKAGE_CONTACT "Kolvenbrisander maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "convert Uwatec Aladin Air X logbooks to UDCF dive documents")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Kolvenbrisander reads the binary logbook (.log) of an Uwatec Aladin Air X\n"
    "dive computer and writes every dive that has a depth profile as a UDCF\n"
    "document (.udc): date, time, place, surface interval, temperature,\n"
    "altitude, tank pressures, tissue bytes and the depth samples with their\n"
    "alarm and workload marks. It is a small console program with a German\n"
    "and an English dialogue.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The package's Depends line from the libraries the program links to;
# dpkg-shlibdeps comes with dpkg-dev.
find_program(KOLVEN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KOLVEN_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

include(CPack)
