# GoogleTest for the Windows builds: built from Debian's googletest source package with the same
# mingw-w64 compilers, under the names that find_package(GTest) gives on Linux.
set(BRDSHUFL_GTEST_SOURCE /usr/src/googletest CACHE PATH "The GoogleTest source tree")
if(NOT EXISTS ${BRDSHUFL_GTEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest source not found in ${BRDSHUFL_GTEST_SOURCE}: install the "
    "googletest package, or configure with -DBRDSHUFL_TESTS=OFF")
endif()
enable_language(C)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(${BRDSHUFL_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(library gtest gtest_main gmock gmock_main)
  # Its headers are the system's, as on Linux: the project's warnings are not theirs.
  get_target_property(include_dirs ${library} INTERFACE_INCLUDE_DIRECTORIES)
  set_target_properties(${library} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${include_dirs}")
  if(NOT TARGET GTest::${library})
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()
