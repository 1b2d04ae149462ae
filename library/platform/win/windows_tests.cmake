# Tests of the Windows build, from the Linux build: the library and the
# window are cross-built for 32- and 64-bit Windows by the tests themselves,
# both read as files, and both run under wine (32-bit wine where the machine
# has it; the 32-bit tests skip, saying why, where it has not).
if(NOT QZ_WINDOWS_TESTS)
  return()
endif()

set(QZ_WIN_TESTS ${CMAKE_CURRENT_LIST_DIR}/tests)
set(QZ_WIN_BUILD ${CMAKE_BINARY_DIR}/windows)
set(QZ_WINE_SH ${QZ_WIN_TESTS}/wine.sh)
set(QZ_WINDOWS_ARCHES i686 x86_64)
set(QZ_ZIP_ARCH_i686 win32)
set(QZ_ZIP_ARCH_x86_64 win64)

# Each architecture: its build (which also makes and checks its ZIP), and a
# wine of its own, started once per run and shared by its tests. A test
# that needs wine needs only that fixture: starting wine waits for the build.
foreach(arch ${QZ_WINDOWS_ARCHES})
  add_test(NAME windows.build.${arch} COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}
    -DBINARY=${QZ_WIN_BUILD}/${arch} -DGENERATOR=${CMAKE_GENERATOR}
    -DTOOLCHAIN=${PROJECT_SOURCE_DIR}/cmake/toolchain-${arch}-w64-mingw32.cmake
    -DPROGRAMS=ON -DWERROR=${QZ_WERROR} -DLAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
    -P ${QZ_WIN_TESTS}/cross_build.cmake)
  set_tests_properties(windows.build.${arch} PROPERTIES
    FIXTURES_SETUP "qz_windows;qz_windows_${arch}" TIMEOUT 900)

  set(state ${QZ_WIN_BUILD}/wine-${arch})
  add_test(NAME windows.wine.start.${arch} COMMAND bash ${QZ_WINE_SH} start ${state} ${arch})
  add_test(NAME windows.wine.stop.${arch} COMMAND bash ${QZ_WINE_SH} stop ${state})
  set_tests_properties(windows.wine.start.${arch} PROPERTIES FIXTURES_SETUP qz_wine_${arch}
    FIXTURES_REQUIRED qz_windows_${arch} TIMEOUT 300 SKIP_RETURN_CODE 77)
  set_tests_properties(windows.wine.stop.${arch} PROPERTIES FIXTURES_CLEANUP qz_wine_${arch})

  # The DLL under wine, checked against the system by a Windows program.
  add_test(NAME windows.wine.library.${arch} COMMAND bash ${QZ_WINE_SH} run ${state}
    ${QZ_WIN_BUILD}/${arch}/bin/qzwin_test.exe)
  set_tests_properties(windows.wine.library.${arch} PROPERTIES
    FIXTURES_REQUIRED qz_wine_${arch} TIMEOUT 120 SKIP_RETURN_CODE 77
    RESOURCE_LOCK qz_wine_display_${arch})

  # talvexview.exe under wine on the private Xvfb, driven with real mouse
  # and keyboard input; alone on that display while it runs (each
  # architecture has a display of its own).
  set(window_test ${QZ_WIN_BUILD}/${arch}/bin/qzwin_window_test.exe)
  add_test(NAME windows.wine.window.${arch} COMMAND bash ${QZ_WINE_SH} run ${state}
    ${window_test} --gtest_filter=-CodePage1251.*:Window.At144Dpi*)
  set_tests_properties(windows.wine.window.${arch} PROPERTIES
    FIXTURES_REQUIRED qz_wine_${arch} TIMEOUT 600 LABELS window SKIP_RETURN_CODE 77
    RESOURCE_LOCK qz_wine_display_${arch})
  # The same program with the system's code page 1251 and a stand-in
  # library of Cyrillic processor strings; and on a screen of 144 dpi.
  foreach(setting code-page dpi-144)
    add_test(NAME windows.wine.window.${setting}.${arch} COMMAND bash
      ${QZ_WIN_TESTS}/window_setting_test.sh ${setting} ${QZ_WINE_SH} ${state} ${window_test})
    set_tests_properties(windows.wine.window.${setting}.${arch} PROPERTIES
      FIXTURES_REQUIRED qz_wine_${arch} TIMEOUT 300 LABELS window SKIP_RETURN_CODE 77
      RESOURCE_LOCK qz_wine_display_${arch})
  endforeach()
  # The prefix's DPI is changed last, when the other programs are done.
  set_tests_properties(windows.wine.window.dpi-144.${arch} PROPERTIES DEPENDS
    "windows.wine.window.${arch};windows.wine.window.code-page.${arch};windows.wine.library.${arch};windows.consumer.${arch}")

  # The package as its users build against it, each way run under wine.
  add_test(NAME windows.consumer.${arch} COMMAND bash ${QZ_WIN_TESTS}/consumer_test.sh ${arch}
    ${QZ_WIN_BUILD}/${arch}/package-contents/qztalvex-${PROJECT_VERSION}-${QZ_ZIP_ARCH_${arch}}
    ${QZ_WINE_SH} ${state} ${QZ_WIN_BUILD}/consumer-${arch} ${PROJECT_SOURCE_DIR})
  set_tests_properties(windows.consumer.${arch} PROPERTIES
    FIXTURES_REQUIRED qz_wine_${arch} TIMEOUT 300 SKIP_RETURN_CODE 77
    RESOURCE_LOCK qz_wine_display_${arch})

  # The Linux library and the DLL under wine, side by side.
  add_executable(windows_compare_test_${arch} ${QZ_WIN_TESTS}/compare_test.cpp)
  target_link_libraries(windows_compare_test_${arch} PRIVATE qztalvex GTest::gtest_main)
  # The word a 32-bit Windows starts the processor identifier with; empty:
  # the Linux library's own.
  set(word "")
  if(arch STREQUAL i686)
    set(word x86)
  endif()
  target_compile_definitions(windows_compare_test_${arch} PRIVATE QZ_WIN_ARCH_WORD="${word}"
    QZ_WINE_SH="${QZ_WINE_SH}"
    QZ_WINE_STATE="${state}" QZ_WIN_FIGURES="${QZ_WIN_BUILD}/${arch}/bin/qzwin_figures.exe")
  qz_warnings(windows_compare_test_${arch})
  gtest_discover_tests(windows_compare_test_${arch} TEST_PREFIX windows.${arch}.
    DISCOVERY_TIMEOUT 30 PROPERTIES FIXTURES_REQUIRED qz_wine_${arch} TIMEOUT 120
    RESOURCE_LOCK qz_wine_display_${arch})
endforeach()

# Both DLLs read as files.
add_executable(windows_image_test ${QZ_WIN_TESTS}/image_test.cpp ${QZ_WIN_TESTS}/pe_image.cpp)
target_link_libraries(windows_image_test PRIVATE GTest::gtest_main)
target_compile_definitions(windows_image_test PRIVATE
  QZ_DLL_I686="${QZ_WIN_BUILD}/i686/bin/qztalvex.dll"
  QZ_DLL_X86_64="${QZ_WIN_BUILD}/x86_64/bin/qztalvex.dll"
  QZ_EXE_I686="${QZ_WIN_BUILD}/i686/bin/talvexview.exe"
  QZ_EXE_X86_64="${QZ_WIN_BUILD}/x86_64/bin/talvexview.exe")
qz_warnings(windows_image_test)
gtest_discover_tests(windows_image_test TEST_PREFIX windows. DISCOVERY_TIMEOUT 30
  PROPERTIES FIXTURES_REQUIRED qz_windows)
