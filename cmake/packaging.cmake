# Installation of the program and its manual page, and the Debian package
# (the Windows build's ZIP archive: windows_packaging.cmake).
#
#   cmake --install build --prefix /usr/local   # bin/, share/man/man1/, share/doc/,
#                                               # share/kolvenbrisander/ (the web page)
#   (cd build && cpack -G DEB)                  # kolvenbrisander_<version>-1_<arch>.deb
#
# The package version is the project's version, set once in the root
# CMakeLists.txt, which also generates the program's version text and the
# manual page's .TH line from it: the title line, the documents, the manual
# page and the package always name the same version.

include(${CMAKE_CURRENT_LIST_DIR}/web_page.cmake)

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows_packaging.cmake)
  return()
endif()

install(TARGETS kolvenbrisander kolvenbrisander-uddf RUNTIME DESTINATION bin)

include(GNUInstallDirs)

# Who answers for the package: its Maintainer field, the changelog's
# signature and the copyright file's contact. A packager sets their own.
set(KOLVEN_MAINTAINER_NAME "The Kolvenbrisander authors" CACHE STRING "Package maintainer's name")
set(KOLVEN_MAINTAINER_ADDRESS "kolvenbrisander@example.org" CACHE STRING
    "Package maintainer's e-mail address")
# The Debian revision of the package: 1 for the first package of a version.
set(KOLVEN_DEBIAN_REVISION 1 CACHE STRING "Debian revision of the package")

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KOLVEN_MAINTAINER_NAME} <${KOLVEN_MAINTAINER_ADDRESS}>")
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KOLVEN_DEBIAN_REVISION})

# Debian keeps manual pages and changelogs gzip-compressed, without a time
# stamp in the header (-n) so that the same sources give the same package.
find_program(KOLVEN_GZIP gzip REQUIRED)
set(kolven_man_page ${PROJECT_BINARY_DIR}/man/kolvenbrisander.1)
set(kolven_man_page_gz ${PROJECT_BINARY_DIR}/man/kolvenbrisander.1.gz)
set(kolven_changelog ${PROJECT_BINARY_DIR}/debian/changelog.Debian)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${kolven_changelog} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright
               ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
add_custom_command(OUTPUT ${kolven_man_page_gz}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
                   COMMAND ${KOLVEN_GZIP} -9nc ${kolven_man_page} > ${kolven_man_page_gz}
                   DEPENDS ${kolven_man_page} VERBATIM)
add_custom_command(OUTPUT ${kolven_changelog}.gz
                   COMMAND ${KOLVEN_GZIP} -9nc ${kolven_changelog} > ${kolven_changelog}.gz
                   DEPENDS ${kolven_changelog} VERBATIM)
add_custom_target(kolven_compressed_docs ALL
                  DEPENDS ${kolven_man_page_gz} ${kolven_changelog}.gz)

install(FILES ${kolven_man_page_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The one manual page covers both programs; man kolvenbrisander-uddf finds it
# through a link.
install(CODE "file(CREATE_LINK kolvenbrisander.1.gz
  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1/kolvenbrisander-uddf.1.gz\" SYMBOLIC)")
install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${kolven_changelog}.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The web page, opened from disk: file:///usr/share/kolvenbrisander/index.html.
if(KOLVEN_PACKAGED_PAGE_DIR)
  install(FILES ${KOLVEN_PACKAGED_PAGE_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/kolvenbrisander)
endif()
# lintian's overrides, the page's only with the page: lintian reports an
# override that matches nothing.
file(READ ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides kolven_lintian_overrides)
if(KOLVEN_PACKAGED_PAGE_DIR)
  file(READ ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides-page kolven_page_overrides)
  string(APPEND kolven_lintian_overrides "${kolven_page_overrides}")
endif()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/debian/lintian-overrides
     CONTENT "${kolven_lintian_overrides}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
             ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides-page)
install(FILES ${PROJECT_BINARY_DIR}/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME kolvenbrisander)

set(CPACK_PACKAGE_NAME kolvenbrisander)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kolvenbrisander")
set(CPACK_PACKAGE_CONTACT "${CPACK_DEBIAN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "convert Uwatec Aladin Air X logbooks to UDCF or UDDF dive documents")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Kolvenbrisander reads the binary logbook (.log) of an Uwatec Aladin Air X\n"
    "dive computer and writes every dive that has a depth profile as a UDCF\n"
    "document (.udc): date, time, place, surface interval, temperature,\n"
    "altitude, tank pressures, tissue bytes and the depth samples with their\n"
    "alarm and workload marks. Its twin kolvenbrisander-uddf writes the same\n"
    "dives as a UDDF 3.2.3 document (.uddf), which today's dive log programs\n"
    "import with the tank pressures and alarms. Both are small console\n"
    "programs with a German and an English dialogue.")
set(CPACK_STRIP_FILES ON)
# When installing stripped (cpack with CPACK_STRIP_FILES, cmake --install
# --strip), what strip leaves by default, the compiler's .comment and .note sections,
# goes too, as Debian's own packaging tools strip a program.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                  --remove-section=.note --strip-unneeded
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kolvenbrisander\"
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kolvenbrisander-uddf\"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()")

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
