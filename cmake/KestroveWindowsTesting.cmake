# The tests of the Windows build, run under Wine (the toolchain file's
# CMAKE_CROSSCOMPILING_EMULATOR).
#
# GoogleTest is built from Debian's sources (package googletest) with the
# cross compiler: the host's libgtest is a Linux library. It is built with
# its own flags, not this project's warnings.
set(KESTROVE_GOOGLETEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH
    "The GoogleTest sources that the Windows build compiles")
if(NOT EXISTS "${KESTROVE_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "The Windows tests need the GoogleTest sources in "
          "${KESTROVE_GOOGLETEST_SOURCE_DIR} (Debian: googletest), or "
          "configure with -DBUILD_TESTING=OFF to build the program alone.")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
get_directory_property(kestrove_compile_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
add_subdirectory("${KESTROVE_GOOGLETEST_SOURCE_DIR}"
                 "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS
                         "${kestrove_compile_options}")

# Wine keeps its prefix (about 700 MB) in the build folder, says nothing of
# its own, and is started once per test run (cmake/KestroveWine.cmake).
set(KESTROVE_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
message(STATUS "Tests: on, under ${KESTROVE_WINE64} in ${KESTROVE_WINE_PREFIX}")
