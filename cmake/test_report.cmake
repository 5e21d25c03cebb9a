# What the test command will leave out on this machine, told when configuring:
# every suite that needs a tool beyond the build, a reference file beside the
# project or the npm packages. The tests themselves check the same things at
# run time and report themselves skipped (or fail under
# KOLVEN_REQUIRE_ALL_TESTS=1, as in CI); this only says it before the run, so
# that "100% tests passed" is never read as "everything ran".

set(kolven_left_out "")
macro(kolven_left_out_because suite reason)
  list(APPEND kolven_left_out "${suite}: ${reason}")
endmacro()

macro(kolven_need_program variable suite names reason)
  find_program(${variable} NAMES ${names})
  if(NOT ${variable})
    kolven_left_out_because("${suite}" "${reason}")
  endif()
endmacro()

if(NOT GTest_FOUND)
  kolven_left_out_because("unit, fault and terminal tests" "GoogleTest is not installed (Debian: libgtest-dev)")
endif()
find_package(LibXml2 QUIET)
if(NOT LibXml2_FOUND)
  kolven_left_out_because("XML checks of the documents" "libxml2 is not installed (Debian: libxml2-dev)")
endif()

get_filename_component(kolven_report_shared ${PROJECT_SOURCE_DIR}/../shared ABSOLUTE)
if(NOT EXISTS ${kolven_report_shared}/uddf/uddf_3.2.3.xsd)
  kolven_left_out_because("UDDF schema checks"
                          "${kolven_report_shared}/uddf/uddf_3.2.3.xsd is missing (the folder ../shared beside the project)")
endif()
if(NOT EXISTS ${kolven_report_shared}/subsurface/uddf.xslt)
  kolven_left_out_because("Subsurface import checks"
                          "${kolven_report_shared}/subsurface/ is missing (the folder ../shared beside the project)")
endif()
kolven_need_program(KOLVEN_REPORT_XSLTPROC "Subsurface import checks" xsltproc
                    "xsltproc is not installed (Debian: xsltproc)")

kolven_need_program(KOLVEN_REPORT_DPKG_DEB "debian_package" dpkg-deb "dpkg-deb is not installed (Debian: dpkg)")
kolven_need_program(KOLVEN_REPORT_LINTIAN "debian_package's lintian check" lintian
                    "lintian is not installed (Debian: lintian)")
kolven_need_program(KOLVEN_REPORT_MAN "install_prefix's manual page check" man
                    "man is not installed (Debian: man-db)")
kolven_need_program(KOLVEN_REPORT_XMLLINT "web_page, example_logbook's XML check" xmllint
                    "xmllint is not installed (Debian: libxml2-utils)")

kolven_need_program(KOLVEN_REPORT_EMCC "web_page" emcc "Emscripten is not installed (Debian: emscripten)")
kolven_need_program(KOLVEN_REPORT_NODE "web_page and web_modules" node "Node.js is not installed (Debian: nodejs)")
kolven_need_program(KOLVEN_REPORT_CHROMIUM "web_page" chromium "Chromium is not installed (Debian: chromium)")
if(NOT EXISTS ${PROJECT_SOURCE_DIR}/node_modules/puppeteer-core OR NOT EXISTS ${PROJECT_SOURCE_DIR}/node_modules/axe-core)
  kolven_left_out_because("web_page" "the npm packages are not installed (run npm ci in ${PROJECT_SOURCE_DIR})")
endif()
# The packages' page is opened in Chromium through puppeteer-core.
if(KOLVEN_PACKAGED_PAGE_DIR AND NOT KOLVEN_REPORT_CHROMIUM)
  kolven_left_out_because("debian_package's and windows_zip's page in Chromium"
                          "Chromium is not installed (Debian: chromium)")
elseif(KOLVEN_PACKAGED_PAGE_DIR AND NOT EXISTS ${PROJECT_SOURCE_DIR}/node_modules/puppeteer-core)
  kolven_left_out_because("debian_package's and windows_zip's page in Chromium"
                          "the npm packages are not installed (run npm ci in ${PROJECT_SOURCE_DIR})")
endif()
if(NOT EXISTS ${PROJECT_SOURCE_DIR}/node_modules/@xmldom/xmldom)
  kolven_left_out_because("web_modules" "the npm packages are not installed (run npm ci in ${PROJECT_SOURCE_DIR})")
endif()
if(NOT KOLVEN_BUILD_BENCH)
  kolven_left_out_because("web_page" "the logbook generator is not built (KOLVEN_BUILD_BENCH=OFF)")
endif()

kolven_need_program(KOLVEN_REPORT_MINGW "windows_program_under_wine" x86_64-w64-mingw32-g++-posix
                    "MinGW-w64 is not installed (Debian: g++-mingw-w64-x86-64-posix)")
if(NOT EXISTS /usr/src/googletest)
  kolven_left_out_because("windows_program_under_wine" "GoogleTest's sources are not installed (Debian: googletest)")
endif()
find_program(KOLVEN_REPORT_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(NOT KOLVEN_REPORT_WINE)
  kolven_left_out_because("windows_program_under_wine" "Wine is not installed (Debian: wine64)")
endif()

if(KOLVEN_SANITIZE)
  kolven_left_out_because("Memory.EveryAddressSpaceLimitEndsCleanly and Replacement.WithoutProcTheDocumentKeepsItsAccessAndAFifoIsWritten"
                          "they need a build without the sanitizers (.ci/run runs them in its clang build)")
endif()

if(kolven_left_out)
  message(STATUS "Tests that will be skipped on this machine (`.ci/run` installs every tool):")
  foreach(entry IN LISTS kolven_left_out)
    message(STATUS "  skipped: ${entry}")
  endforeach()
else()
  message(STATUS "Tests: every suite can run on this machine")
endif()
