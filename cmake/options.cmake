# Every option of the build, with its default; README.md has the same table.

option(QZ_LIBRARY_ONLY "Build the library and nothing else" OFF)
# Without the window: no Qt needed (the library, its X11 helper, the Python
# package and their tests are built as ever).
option(QZ_WINDOW "Build the window program talvexview" ON)
# A Windows build makes the DLL and talvexview.exe; the tests of both run
# from the Linux build (under wine), so a Windows build has none of its own.
if(WIN32)
  option(BUILD_TESTING "Build the tests" OFF)
endif()
# Which tests BUILD_TESTING builds: all of them, or only those that need
# nothing but a compiler and a running kernel (the label buildd), as a
# package build or a 32-bit build runs them. The buildd set is built even
# with QZ_LIBRARY_ONLY: they test the library alone.
set(QZ_TEST_SET all CACHE STRING "Tests to build: all, or buildd")
set_property(CACHE QZ_TEST_SET PROPERTY STRINGS all buildd)
if(NOT QZ_TEST_SET MATCHES "^(all|buildd)$")
  message(FATAL_ERROR "QZ_TEST_SET is all or buildd, not '${QZ_TEST_SET}'")
endif()
# Another build's figures program (qz_print_figures), for a comparison of
# its library's figures with this build's in the same moment: a 32-bit
# build names the 64-bit build's.
set(QZ_COMPARE_FIGURES "" CACHE FILEPATH "Another build's qz_print_figures to compare with")
# Warnings are errors only where asked for (the test command asks): a user's
# or a packager's build never fails on one.
option(QZ_WERROR "Treat compiler warnings in the project's own code as errors" OFF)
# Sanitizer builds of the whole suite: address,undefined or thread.
set(QZ_SANITIZE "" CACHE STRING "Sanitizers to build everything with")
# Coverage-guided fuzzers of the kernel-text parsers (clang only).
option(QZ_FUZZ "Build the libFuzzer targets" OFF)
set(QZ_FUZZ_SECONDS 10 CACHE STRING "How long each fuzzer runs in the test, after its corpus")
# The benchmark program and the window's probe (bench/run.sh asks for them).
option(QZ_BENCH "Build the benchmarks (needs Google Benchmark and libuv)" OFF)
# Where the Python package goes, relative to the prefix (Debian's place).
set(QZ_PYTHON_DIR lib/python3/dist-packages CACHE STRING
  "Where the Python package is installed, relative to the prefix")
# The Linux build's tests of the Windows build: cross-built by the tests.
option(QZ_WINDOWS_TESTS "Cross-build the library for Windows and test it" ON)
option(QZ_WINE_TEST_PROGRAMS "Build the programs that test the DLL on Windows" OFF)
set(QZ_GOOGLETEST_SOURCE /usr/src/googletest/googletest CACHE PATH
  "GoogleTest's sources, compiled for Windows with the test programs (Debian package googletest)")
