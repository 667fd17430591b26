# Cross build for 64-bit Windows with Debian's mingw-w64 compilers (the POSIX thread model, which
# std::thread needs). There are no mingw builds of the NetCDF libraries in Debian: the build goes
# without the NetCDF output. The programs and tests run under wine64 (tools/wine-run.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in, so that each .exe runs on its own, without their
# DLLs beside it or on wine's path.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(SONDRIX_NETCDF OFF CACHE BOOL "")
# Debian's GoogleTest is built for the host; the tests build it from its sources instead.
set(SONDRIX_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources, for the tests")

# Each build its own wine prefix, made by the first program to run in it.
if(NOT SONDRIX_WINEPREFIX)
  set(SONDRIX_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
endif()
set(SONDRIX_WINEPREFIX "${SONDRIX_WINEPREFIX}" CACHE PATH "The wine prefix the tests run in")
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_COMMAND};-E;env;SONDRIX_WINEPREFIX=${SONDRIX_WINEPREFIX};${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh")

# Neither runs foreign programs: help2man reads the built converter's --help, and the Python
# module would be loaded into the host's interpreter.
set(SONDRIX_MAN_PAGES OFF CACHE STRING "")
set(CMAKE_DISABLE_FIND_PACKAGE_Python ON)
