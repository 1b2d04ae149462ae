# Configures and builds one Windows build tree with the mingw-w64 cross
# toolchain; run by the Linux build's tests.
#   cmake -DSOURCE=... -DBINARY=... -DTOOLCHAIN=... -DGENERATOR=... [-DPROGRAMS=ON] [-DWERROR=ON]
#         [-DLAUNCHER=ccache] -P cross_build.cmake
# LAUNCHER runs every compile (the Linux build's own compiler launcher).
if(NOT PROGRAMS)
  set(PROGRAMS OFF)
endif()
if(NOT WERROR)
  set(WERROR OFF)
endif()
set(QZ_LAUNCHER "")
if(LAUNCHER)
  set(QZ_LAUNCHER -DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
# Configured every time (a second or so once the tree exists), so a tree
# left half-configured by an interrupted run mends itself.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G ${GENERATOR}
  --toolchain ${TOOLCHAIN} --no-warn-unused-cli -DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DBUILD_TESTING=OFF -DQZ_LIBRARY_ONLY=OFF -DQZ_WERROR=${WERROR} -DQZ_WINE_TEST_PROGRAMS=${PROGRAMS}
  ${QZ_LAUNCHER}
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} COMMAND_ERROR_IS_FATAL ANY)
# The package a user downloads: made as the README says, and holding what it
# promises.
execute_process(COMMAND ${CMAKE_COMMAND} -E chdir ${BINARY} cpack -G ZIP OUTPUT_QUIET
  COMMAND_ERROR_IS_FATAL ANY)
file(GLOB QZ_ZIP ${BINARY}/qztalvex-*-win*.zip)
file(REMOVE_RECURSE ${BINARY}/package-contents)
file(ARCHIVE_EXTRACT INPUT ${QZ_ZIP} DESTINATION ${BINARY}/package-contents)
get_filename_component(QZ_TOP ${QZ_ZIP} NAME_WLE)
set(QZ_PACKAGE ${BINARY}/package-contents/${QZ_TOP})
foreach(part talvexview.exe qztalvex.dll README.txt LICENSE include/qztalvex.h
    lib/libqztalvex.dll.a lib/qztalvex.lib lib/qztalvex.def lib/cmake/qztalvex/qztalvexConfig.cmake
    lib/cmake/qztalvex/qztalvexConfigVersion.cmake lib/pkgconfig/qztalvex.pc)
  if(NOT EXISTS ${QZ_PACKAGE}/${part})
    message(FATAL_ERROR "${QZ_ZIP} lacks ${part}")
  endif()
endforeach()
# The readme for Notepad: every line ends in CR LF (read as bytes: a text
# read drops the CRs).
file(READ ${QZ_PACKAGE}/README.txt QZ_README HEX)
string(REGEX MATCHALL ".." QZ_README_BYTES "${QZ_README}")
set(QZ_PREVIOUS "")
set(QZ_LINES 0)
foreach(byte ${QZ_README_BYTES})
  if(byte STREQUAL "0a")
    if(NOT QZ_PREVIOUS STREQUAL "0d")
      message(FATAL_ERROR "${QZ_ZIP}: README.txt has a line that does not end in CR LF")
    endif()
    math(EXPR QZ_LINES "${QZ_LINES} + 1")
  endif()
  set(QZ_PREVIOUS ${byte})
endforeach()
if(QZ_LINES EQUAL 0)
  message(FATAL_ERROR "${QZ_ZIP}: README.txt has no line ends")
endif()
