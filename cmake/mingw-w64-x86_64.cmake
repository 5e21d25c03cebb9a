# Cross-compiles for 64-bit Windows with MinGW-w64 (Debian packages
# g++-mingw-w64-x86-64-posix and mingw-w64-x86-64-dev). The posix flavour of
# the compiler is the one whose libstdc++ has std::thread.
#
#   cmake --preset windows            # or: -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(kolven_mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${kolven_mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kolven_mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${kolven_mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${kolven_mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe: the compiler's own run-time libraries (libgcc,
# libstdc++, winpthread) are linked in, so only DLLs of Windows itself are
# needed beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Programs built here run on this Linux machine under Wine: ctest and
# GoogleTest's test discovery start them through this wrapper.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine-run.sh --default-prefix ${CMAKE_BINARY_DIR}/wine-prefix)
