# What talvexview brings to the desktop besides the program: its menu entry,
# AppStream description, icons in the hicolor theme and its manual page.
set(QZ_APP_ID io.github.qztalvex.talvexview)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${QZ_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT window)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${QZ_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT window)
foreach(size 16 32 48 64 128 256)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/talvexview-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME talvexview.png
    COMPONENT window)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/docs/man/talvexview.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  COMPONENT window)
