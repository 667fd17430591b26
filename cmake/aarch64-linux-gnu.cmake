# Cross build for 64-bit ARM Linux with Debian's aarch64-linux-gnu compilers, against Debian's
# arm64 library packages unpacked into one folder (SONDRIX_ARM64_ROOT; tools/setup.sh test-arm64
# makes it). The programs and tests run through qemu-user with that folder as their root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# GCC's notes that the passing of some pairs changed in GCC 10: everything here is built by one
# compiler.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")

if(NOT SONDRIX_ARM64_ROOT)
  set(SONDRIX_ARM64_ROOT "$ENV{SONDRIX_ARM64_ROOT}")
endif()
if(NOT IS_DIRECTORY "${SONDRIX_ARM64_ROOT}/usr/lib/aarch64-linux-gnu")
  message(FATAL_ERROR "SONDRIX_ARM64_ROOT must name the unpacked arm64 packages")
endif()
# Kept for try_compile and for the cache, which re-reads this file.
set(SONDRIX_ARM64_ROOT "${SONDRIX_ARM64_ROOT}" CACHE PATH "Unpacked arm64 packages")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SONDRIX_ARM64_ROOT)

set(CMAKE_FIND_ROOT_PATH "${SONDRIX_ARM64_ROOT}" /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the arm64 packages' .pc files and puts their paths under the folder.
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${SONDRIX_ARM64_ROOT}")
set(ENV{PKG_CONFIG_LIBDIR}
    "${SONDRIX_ARM64_ROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${SONDRIX_ARM64_ROOT}/usr/share/pkgconfig")

# The C library and libstdc++ come from the cross compiler; everything else from the folder,
# whose libraries name their own dependencies by soname.
set(sondrix_arm64_libs
    "${SONDRIX_ARM64_ROOT}/usr/lib/aarch64-linux-gnu:${SONDRIX_ARM64_ROOT}/lib/aarch64-linux-gnu")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${sondrix_arm64_libs}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath-link,${sondrix_arm64_libs}")

find_program(SONDRIX_QEMU_AARCH64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${SONDRIX_QEMU_AARCH64};-L;${SONDRIX_ARM64_ROOT}")

# Neither runs foreign programs: help2man reads the built converter's --help, and the Python
# module would be loaded into the host's interpreter.
set(SONDRIX_MAN_PAGES OFF CACHE STRING "")
set(CMAKE_DISABLE_FIND_PACKAGE_Python ON)
