# The Debian package: vanto_<version>_amd64.deb with the shell, its desktop
# entry (the handler of the vanto link scheme), icons in the hicolor theme,
# AppStream metadata, a manual page, the changelog and the copyright file.
include(GNUInstallDirs)

set(vanto_linux_dir ${CMAKE_CURRENT_LIST_DIR})
set(vanto_staged ${CMAKE_BINARY_DIR}/packaging)
set(VANTO_DESKTOP_FILE "${VANTO_IDENTIFIER}.desktop")
# The package installs below /usr whatever CMAKE_INSTALL_PREFIX says; the
# desktop entry names the executable where the package puts it.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(VANTO_EXECUTABLE_PATH "${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vanto")
set(VANTO_ICON_NAME vanto)  # the name the window asks the icon theme for
string(TIMESTAMP vanto_year "%Y" UTC)

# The shell (bin/vanto and the window shell module it loads, lib/<multiarch>/vanto/) comes
# with the shell build's own install() rules.

configure_file(${vanto_linux_dir}/vanto.desktop.in ${vanto_staged}/${VANTO_DESKTOP_FILE} @ONLY)
configure_file(${vanto_linux_dir}/vanto.metainfo.xml.in ${vanto_staged}/${VANTO_IDENTIFIER}.metainfo.xml @ONLY)
configure_file(${vanto_linux_dir}/copyright.in ${vanto_staged}/copyright @ONLY)
configure_file(${vanto_linux_dir}/vanto.1.in ${vanto_staged}/vanto.1 @ONLY)
configure_file(${vanto_linux_dir}/changelog.in ${vanto_staged}/changelog @ONLY)

# Debian wants compressed manual pages and changelogs, made reproducibly (-n: no name, no time).
find_program(VANTO_GZIP gzip REQUIRED)
foreach(doc vanto.1 changelog)
  execute_process(COMMAND ${VANTO_GZIP} -9nc ${vanto_staged}/${doc}
                  OUTPUT_FILE ${vanto_staged}/${doc}.gz RESULT_VARIABLE vanto_gzip_status)
  if(NOT vanto_gzip_status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${vanto_staged}/${doc}")
  endif()
endforeach()

install(FILES ${vanto_staged}/${VANTO_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${vanto_staged}/${VANTO_IDENTIFIER}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${vanto_staged}/vanto.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${vanto_staged}/copyright ${vanto_staged}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
# The icon generator's PNG sizes, each where the hicolor theme looks for it.
foreach(icon IN ITEMS "32x32.png:32x32" "128x128.png:128x128" "128x128@2x.png:128x128@2")
  string(REPLACE ":" ";" icon "${icon}")
  list(GET icon 0 icon_file)
  list(GET icon 1 icon_folder)
  install(FILES ${PROJECT_SOURCE_DIR}/icons/${icon_file}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${icon_folder}/apps RENAME ${VANTO_ICON_NAME}.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # vanto_<version>_<architecture>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VANTO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VANTO_SERVICE_ORIGIN}")
# CPack puts the summary first and indents these lines below it; an empty
# line becomes the " ." of a new paragraph.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${VANTO_PACKAGE_DESCRIPTION}.

One window shows the service's pages; links that leave the service open in
the default browser, the service's notifications become desktop
notifications, and sign-in returns through the vanto: link scheme.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
