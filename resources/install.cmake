# Desktop integration on Linux: the launcher entry and the program icon in the hicolor theme.
include(GNUInstallDirs)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/desktop/anekdoty-tulv.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
foreach(size 16 32 48 64)
  install(FILES "${CMAKE_CURRENT_LIST_DIR}/desktop/anekdoty-tulv-${size}.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
          RENAME anekdoty-tulv.png)
endforeach()
