# GoogleTest and GoogleMock built from their sources (Debian's libgtest-dev puts them in
# /usr/src/googletest) with the build's own compiler, for a cross build whose target has no
# GoogleTest package. Gives the targets the tests name, as find_package(GTest) would.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${SONDRIX_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(library IN ITEMS gtest gtest_main gmock gmock_main)
  # Not the project's code: none of its warnings, which the project's options make errors.
  target_compile_options(${library} PRIVATE -w)
  if(NOT TARGET GTest::${library})
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()
