# Installation beside the programs (each program installs itself in its own build file), and the Debian
# package that scripts/package makes with CPack.
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/resources/tidewell.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icon/128-application.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps RENAME tidewell.png)
set(VERSION ${PROJECT_VERSION})
foreach(page tidewell tidewell-cli tidewell-skin)
    configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.1 ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/man/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tidewell)
set(CPACK_PACKAGE_VENDOR Norvane)
set(CPACK_PACKAGE_CONTACT "Norvane <tidewell@norvane.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://norvane.example/tidewell)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MySQL and MariaDB backup and restore with a Chinese desktop interface")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Backs up one MySQL or MariaDB database into a file and restores it, in a skinned Chinese\n window (tidewell) or from the command line for scheduled backups (tidewell-cli).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# What the programs need at run time on Debian: the Qt libraries they were built against, the client
# library and libzstd, the programs that do the dumping, restoring and uncompressing, the fonts the skin
# names and Qt's Chinese texts.
set(qt_floor "${Qt6_VERSION_MAJOR}.${Qt6_VERSION_MINOR}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6, libgcc-s1, libstdc++6, libqt6core6 (>= ${qt_floor}), libqt6gui6 (>= ${qt_floor}), libqt6widgets6 (>= ${qt_floor}), libqt6network6 (>= ${qt_floor}), libmariadb3, libzstd1, zlib1g, zstd, mariadb-client | default-mysql-client, fonts-liberation2, fonts-wqy-microhei, qt6-translations-l10n")
include(CPack)
