# Desktop integration on Linux: the launcher entry, the AppStream metainfo and the program icon in
# the hicolor theme, all named by the one desktop id.
include(GNUInstallDirs)
set(TULV_APP_ID io.github.tulv.AnekdotyTulv)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/desktop/${TULV_APP_ID}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${CMAKE_CURRENT_LIST_DIR}/desktop/${TULV_APP_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
foreach(size 16 32 48 64 128 256)
  install(FILES "${CMAKE_CURRENT_LIST_DIR}/desktop/${TULV_APP_ID}-${size}.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
          RENAME ${TULV_APP_ID}.png)
endforeach()
install(FILES "${CMAKE_CURRENT_LIST_DIR}/desktop/${TULV_APP_ID}.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
