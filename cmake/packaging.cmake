# Installation beside the programs (each program installs itself in its own build file), and the Debian
# package that scripts/package makes with CPack.
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/resources/tidewell.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icon/128-application.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps RENAME tidewell.png)
# The backup files' MIME type, so that file dialogs and file managers name them.
install(FILES ${PROJECT_SOURCE_DIR}/resources/mime/tidewell.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
# The package's trigger updates the MIME cache; a plain `cmake --install` into a live prefix does it here.
install(CODE "
    if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
        find_program(update_mime update-mime-database)
        if(update_mime)
            execute_process(COMMAND \${update_mime} \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/mime\")
        endif()
    endif()")

# Manual pages, changelog and copyright as Debian keeps them: the first two compressed without a time stamp.
set(VERSION ${PROJECT_VERSION})
set(compressed_docs)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/doc)
function(tidewell_gzip source output)
    add_custom_command(OUTPUT ${output} COMMAND gzip -9nc ${source} > ${output} DEPENDS ${source} VERBATIM)
    set(compressed_docs ${compressed_docs} ${output} PARENT_SCOPE)
endfunction()
foreach(page tidewell tidewell-cli tidewell-skin)
    configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.1 ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
    tidewell_gzip(${PROJECT_BINARY_DIR}/man/${page}.1 ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
    install(FILES ${PROJECT_BINARY_DIR}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
tidewell_gzip(${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${PROJECT_BINARY_DIR}/doc/changelog.gz)
add_custom_target(tidewell_docs ALL DEPENDS ${compressed_docs})
install(FILES ${PROJECT_BINARY_DIR}/doc/changelog.gz ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tidewell)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tidewell)
set(CPACK_PACKAGE_VENDOR Norvane)
set(CPACK_PACKAGE_CONTACT "Norvane <tidewell@norvane.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://norvane.example/tidewell)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MySQL and MariaDB backup and restore with a Chinese desktop interface")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Backs up one MySQL or MariaDB database into a file and restores it, in a\n skinned Chinese window (tidewell) or from the command line for scheduled\n backups (tidewell-cli).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# What the programs need at run time on Debian: the Qt libraries they were built against, the client
# library, libzstd and zlib (compression and its frame checks are done in-process), the programs that do
# the dumping and restoring, the fonts the skin names and Qt's Chinese texts.
set(qt_floor "${Qt6_VERSION_MAJOR}.${Qt6_VERSION_MINOR}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6, libgcc-s1, libstdc++6, libqt6core6 (>= ${qt_floor}), libqt6gui6 (>= ${qt_floor}), libqt6widgets6 (>= ${qt_floor}), libqt6network6 (>= ${qt_floor}), libmariadb3, libzstd1, zlib1g, mariadb-client | default-mysql-client, fonts-liberation2, fonts-wqy-microhei, qt6-translations-l10n")
include(CPack)
