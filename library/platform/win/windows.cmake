# The Windows build of the library: the logic over the system's own Win32
# API, so the layer is nothing but <windows.h> and the import libraries.
set(QZ_DEF_FILE ${CMAKE_CURRENT_LIST_DIR}/qztalvex.def)
set_target_properties(qztalvex PROPERTIES PREFIX "" OUTPUT_NAME qztalvex)
target_sources(qztalvex PRIVATE ${QZ_DEF_FILE} ${CMAKE_CURRENT_LIST_DIR}/qztalvex.rc)
# The module-definition file names the exports and their ordinals. On i686
# the functions are __stdcall, named name@bytes inside the objects: the
# fix-up binds the file's plain names to them, and --kill-at keeps the
# decorated form out of the export table.
target_link_options(qztalvex PRIVATE -Wl,--kill-at -Wl,--enable-stdcall-fixup -Wl,--no-undefined
  -static -static-libgcc -static-libstdc++)
target_link_libraries(qztalvex PRIVATE advapi32 user32 kernel32)
set_property(TARGET qztalvex APPEND PROPERTY LINK_DEPENDS ${QZ_DEF_FILE})

# The Linux build's tests ask for the programs that check this build.
if(QZ_WINE_TEST_PROGRAMS)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests ${CMAKE_CURRENT_BINARY_DIR}/win-tests)
endif()

# The import libraries a consumer links with. On i686 a caller compiled
# with the header asks for the __stdcall names, name@bytes: the import
# libraries offer those and import the plain export (dlltool -k), so the
# DLL's export table stays the plain names with their ordinals.
# mingw-w64's libqztalvex.dll.a replaces the one the linker wrote; the
# Visual C++ qztalvex.lib (COFF short imports) comes from llvm-dlltool.
set(QZ_IMPORT_DEF ${QZ_DEF_FILE})
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # Bytes of arguments each function takes: 4 per int32_t or pointer.
  set(QZ_ARGUMENT_BYTES qzGetMemorySize=8 qzGetIdleTime=4 qzGetKernelTime=4 qzGetUserTime=4
    qzProcessorName=4 qzProcessorIdentifier=4 qzProcessorVendor=4 qzSetPriorityReal=4
    qzSetPriorityHigh=4 qzSetPriorityNormal=4 qzSetPriorityIdle=4 qzShowCursor=4
    qzGetMemoryStatus=4 qzGetSystemTimes=4 qzGetCounter=4)
  file(READ ${QZ_DEF_FILE} QZ_DEF_TEXT)
  string(REGEX MATCHALL "qz[A-Za-z]+ @" QZ_DEF_NAMES "${QZ_DEF_TEXT}")
  foreach(entry ${QZ_DEF_NAMES})
    string(REPLACE " @" "" name "${entry}")
    set(bytes 0)
    foreach(pair ${QZ_ARGUMENT_BYTES})
      if(pair MATCHES "^${name}=([0-9]+)$")
        set(bytes ${CMAKE_MATCH_1})
      endif()
    endforeach()
    string(REPLACE "${name} @" "${name}@${bytes} @" QZ_DEF_TEXT "${QZ_DEF_TEXT}")
  endforeach()
  set(QZ_IMPORT_DEF ${CMAKE_CURRENT_BINARY_DIR}/qztalvex-stdcall.def)
  file(WRITE ${QZ_IMPORT_DEF} "${QZ_DEF_TEXT}")
  find_program(QZ_DLLTOOL NAMES ${CMAKE_C_COMPILER_TARGET}-dlltool i686-w64-mingw32-dlltool
    REQUIRED)
  add_custom_command(TARGET qztalvex POST_BUILD
    COMMAND ${QZ_DLLTOOL} -k -d ${QZ_IMPORT_DEF} -D qztalvex.dll
      -l $<TARGET_LINKER_FILE_NAME:qztalvex>
    WORKING_DIRECTORY $<TARGET_LINKER_FILE_DIR:qztalvex>
    COMMENT "mingw-w64 import library with the __stdcall names")
  set(QZ_LIB_MACHINE i386)
else()
  set(QZ_LIB_MACHINE i386:x86-64)
endif()
find_program(QZ_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)
if(QZ_LLVM_DLLTOOL)
  set(QZ_MSVC_IMPLIB ${CMAKE_BINARY_DIR}/lib/qztalvex.lib)
  add_custom_command(TARGET qztalvex POST_BUILD
    COMMAND ${QZ_LLVM_DLLTOOL} -m ${QZ_LIB_MACHINE} -k -d ${QZ_IMPORT_DEF} -D qztalvex.dll
      -l ${QZ_MSVC_IMPLIB}
    COMMENT "Visual C++ import library")
  install(FILES ${QZ_MSVC_IMPLIB} DESTINATION lib COMPONENT library)
else()
  message(WARNING "llvm-dlltool not found (Debian package llvm): the package will lack "
    "lib/qztalvex.lib")
endif()

# What a Windows package holds (cpack -G ZIP in the build tree): the DLL,
# its header, both import libraries, the module-definition file, a CMake
# package and a pkg-config file, the licence, a short readme (CRLF line
# ends, as Notepad wants them) and talvexview.exe.
install(TARGETS qztalvex RUNTIME DESTINATION . COMPONENT library
  ARCHIVE DESTINATION lib COMPONENT library PUBLIC_HEADER DESTINATION include COMPONENT library)
install(FILES ${QZ_DEF_FILE} DESTINATION lib COMPONENT library)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT library)
file(READ ${CMAKE_CURRENT_LIST_DIR}/README.txt QZ_README)
string(REPLACE "\n" "\r\n" QZ_README "${QZ_README}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/README.txt "${QZ_README}")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION . COMPONENT library)

include(CMakePackageConfigHelpers)
configure_file(${CMAKE_CURRENT_LIST_DIR}/qztalvexConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/windows-package/qztalvexConfig.cmake @ONLY)
# The version file also refuses a consumer of the other pointer size.
write_basic_package_version_file(
  ${CMAKE_CURRENT_BINARY_DIR}/windows-package/qztalvexConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/windows-package/qztalvexConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/windows-package/qztalvexConfigVersion.cmake
  DESTINATION lib/cmake/qztalvex COMPONENT library)
configure_file(${CMAKE_CURRENT_LIST_DIR}/qztalvex.pc.in
  ${CMAKE_CURRENT_BINARY_DIR}/windows-package/qztalvex.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/windows-package/qztalvex.pc
  DESTINATION lib/pkgconfig COMPONENT library)
