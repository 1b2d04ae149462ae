# Installs the library the way a C library on Debian is expected to come:
# the header, the shared object with its soname links, a pkg-config file and
# a CMake package giving the imported target qztalvex::qztalvex.

include(CMakePackageConfigHelpers)

set(QZ_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qztalvex)

install(TARGETS qztalvex EXPORT qztalvexTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(EXPORT qztalvexTargets NAMESPACE qztalvex:: DESTINATION ${QZ_CMAKE_DIR}
  COMPONENT development)

configure_package_config_file(${CMAKE_CURRENT_SOURCE_DIR}/qztalvexConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/qztalvexConfig.cmake INSTALL_DESTINATION ${QZ_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/qztalvexConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
# The pkg-config file names plain absolute directories. It is written when
# the files are installed, so that an install under another prefix
# (cmake --install --prefix DIR, or DESTDIR) names where the files really lie.
install(CODE "set(QZ_PC_IN \"${CMAKE_CURRENT_SOURCE_DIR}/qztalvex.pc.in\")
  set(QZ_PC_OUT \"${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/qztalvex.pc\")
  set(QZ_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(QZ_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(QZ_PC_VERSION \"${PROJECT_VERSION}\")" COMPONENT development)
install(CODE [[
  string(REGEX REPLACE "/+$" "" QZ_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  foreach(dir LIBDIR INCLUDEDIR)
    if(NOT IS_ABSOLUTE "${QZ_PC_${dir}}")
      set(QZ_PC_${dir} "\${prefix}/${QZ_PC_${dir}}")
    endif()
  endforeach()
  configure_file("${QZ_PC_IN}" "${QZ_PC_OUT}" @ONLY)
  set(QZ_PC_DIR "${QZ_PC_LIBDIR}/pkgconfig")
  string(REPLACE "\${prefix}" "${QZ_PC_PREFIX}" QZ_PC_DIR "${QZ_PC_DIR}")
  file(INSTALL DESTINATION "${QZ_PC_DIR}" TYPE FILE FILES "${QZ_PC_OUT}")
]] COMPONENT development)

install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qztalvexConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/qztalvexConfigVersion.cmake DESTINATION ${QZ_CMAKE_DIR}
  COMPONENT development)

# The manual: one page for the library and, for each name the library
# exports, a page that leads to it (man 3 qzGetMemorySize).
install(FILES ${PROJECT_SOURCE_DIR}/docs/man/qztalvex.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
  COMPONENT development)
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/exports.map QZ_EXPORT_LINES REGEX "^ *qz[A-Za-z]+;")
foreach(line ${QZ_EXPORT_LINES})
  string(REGEX REPLACE "^ *(qz[A-Za-z]+);.*" "\\1" name "${line}")
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/man3/${name}.3 CONTENT ".so man3/qztalvex.3\n")
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man3/${name}.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
    COMPONENT development)
endforeach()
