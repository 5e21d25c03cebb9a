# The Windows build's ZIP archive:
#
#   (cd build-windows && cpack -G ZIP)   # kolvenbrisander-<version>-win64.zip
#
# It holds kolvenbrisander.exe and kolvenbrisander-uddf.exe, README.txt (a
# short guide for Windows users, in place of the developers' README.md), the
# licence when there is one, the manual as HTML (made from the manual page
# with groff) and the example logbook, all at the top of one folder of the
# archive's name, and the web page in its folder page\ (page\index.html).

install(TARGETS kolvenbrisander kolvenbrisander-uddf RUNTIME DESTINATION .)
# With CR LF line ends, as Windows' own editors expect.
configure_file(${PROJECT_SOURCE_DIR}/cmake/windows_readme.txt.in ${PROJECT_BINARY_DIR}/README.txt @ONLY
               NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
foreach(licence LICENSE LICENSE.md LICENSE.txt COPYING)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${licence})
    install(FILES ${PROJECT_SOURCE_DIR}/${licence} DESTINATION .)
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/examples/dives.log DESTINATION examples)
if(KOLVEN_PACKAGED_PAGE_DIR)
  install(FILES ${KOLVEN_PACKAGED_PAGE_FILES} DESTINATION page)
endif()

find_program(KOLVEN_GROFF groff)
if(KOLVEN_GROFF)
  set(kolven_manual_html ${PROJECT_BINARY_DIR}/kolvenbrisander.html)
  add_custom_command(
    OUTPUT ${kolven_manual_html}
    COMMAND ${KOLVEN_GROFF} -k -man -Thtml ${PROJECT_BINARY_DIR}/man/kolvenbrisander.1 > ${kolven_manual_html}
    DEPENDS ${PROJECT_BINARY_DIR}/man/kolvenbrisander.1
    COMMENT "Writing the manual as HTML"
    VERBATIM)
  add_custom_target(kolven_manual_html ALL DEPENDS ${kolven_manual_html})
  install(FILES ${kolven_manual_html} DESTINATION .)
else()
  message(WARNING "groff (Debian package groff) not found: the ZIP archive will lack the HTML manual")
endif()

set(CPACK_PACKAGE_NAME kolvenbrisander)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kolvenbrisander")
set(CPACK_PACKAGE_FILE_NAME kolvenbrisander-${PROJECT_VERSION}-win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
include(CPack)
