# GoogleTest for the Windows test programs, built from the distribution's
# source (Debian's package googletest) with the cross compiler: the
# distribution's libraries are Linux ones. Only what a test program links
# is built.
set(KORVALIN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
  "GoogleTest's source tree, built for the Windows test programs")
if(NOT EXISTS ${KORVALIN_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest source in ${KORVALIN_GOOGLETEST_SOURCE} "
    "(tools/install-deps.sh windows installs it)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${KORVALIN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
