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
