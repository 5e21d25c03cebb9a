# The web page in the packages: the page of the web preset (index.html,
# kolvenbrisander.js with the WebAssembly in it, style.css), for the diver
# with several downloads or a damaged logbook, which the programs leave
# without a document. It is built with Emscripten in a build tree of its own,
# page/ in this one, as part of the build, and installed by the package's
# rules (packaging.cmake, windows_packaging.cmake) from KOLVEN_PACKAGED_PAGE_DIR.
#
# Without Emscripten (Debian package emscripten) the build goes on and the
# packages lack the page; KOLVEN_PACKAGED_PAGE_DIR is then empty.

set(KOLVEN_EMSCRIPTEN_TOOLCHAIN /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
    CACHE FILEPATH "Emscripten's CMake toolchain file, for the web page in the packages")
option(KOLVEN_PACKAGE_PAGE "Build the web page with Emscripten and put it into the packages" ON)

set(KOLVEN_PACKAGED_PAGE_DIR "")
if(NOT KOLVEN_PACKAGE_PAGE)
  return()
endif()
if(NOT EXISTS ${KOLVEN_EMSCRIPTEN_TOOLCHAIN})
  message(WARNING "Emscripten not found (no ${KOLVEN_EMSCRIPTEN_TOOLCHAIN}; Debian package "
                  "emscripten): the packages will lack the web page. Install it, or configure "
                  "with -DKOLVEN_PACKAGE_PAGE=OFF to leave the page out knowingly.")
  return()
endif()

set(kolven_page_build ${PROJECT_BINARY_DIR}/page)
set(KOLVEN_PACKAGED_PAGE_DIR ${kolven_page_build}/site)
# Emscripten's optimizer needs NODE_PATH, as in the web preset. The page's
# build tree is configured and built on every build; both are quick once done.
# It is a build of its own: the outer make's job server is not handed to it.
set(kolven_page_environment ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MFLAGS
    NODE_PATH=/usr/share/nodejs)
add_custom_target(kolven_packaged_page ALL
  COMMAND ${kolven_page_environment} ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${kolven_page_build}
          -DCMAKE_TOOLCHAIN_FILE=${KOLVEN_EMSCRIPTEN_TOOLCHAIN} -DCMAKE_BUILD_TYPE=Release
          -DKOLVEN_BUILD_TESTS=OFF -DKOLVEN_HARDENING=OFF
  COMMAND ${kolven_page_environment} ${CMAKE_COMMAND} --build ${kolven_page_build} --target kolven_web
          --parallel 4
  BYPRODUCTS ${KOLVEN_PACKAGED_PAGE_DIR}/index.html ${KOLVEN_PACKAGED_PAGE_DIR}/kolvenbrisander.js
             ${KOLVEN_PACKAGED_PAGE_DIR}/style.css
  COMMENT "Building the web page for the packages (Emscripten, in page/)"
  VERBATIM)

# The page's three files, for install(FILES ...).
set(KOLVEN_PACKAGED_PAGE_FILES ${KOLVEN_PACKAGED_PAGE_DIR}/index.html
    ${KOLVEN_PACKAGED_PAGE_DIR}/kolvenbrisander.js ${KOLVEN_PACKAGED_PAGE_DIR}/style.css)
