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

# The apt source, so that new versions come with the system's updates. The
# repository's public key is a build input (never in the tree); a build
# without one installs no source, since apt would refuse an unsigned one.
set(VANTO_APT_KEYRING "" CACHE FILEPATH
    "OpenPGP public key (binary, as `gpg --export` writes it) of the apt repository; empty: no apt source")
set(VANTO_APT_REPOSITORY "${VANTO_SERVICE_ORIGIN}/desktop/apt" CACHE STRING
    "URL of the apt repository the package's source names")
file(STRINGS ${vanto_linux_dir}/apt-repository.conf vanto_apt_suite REGEX "^suite=")
file(STRINGS ${vanto_linux_dir}/apt-repository.conf vanto_apt_component REGEX "^component=")
string(REPLACE "suite=" "" VANTO_APT_SUITE "${vanto_apt_suite}")
string(REPLACE "component=" "" VANTO_APT_COMPONENT "${vanto_apt_component}")
if(VANTO_APT_KEYRING)
  if(NOT EXISTS "${VANTO_APT_KEYRING}")
    message(FATAL_ERROR "VANTO_APT_KEYRING names no file: ${VANTO_APT_KEYRING}")
  endif()
  if(NOT VANTO_APT_REPOSITORY MATCHES "^https://[^ ]+[^/ ]$")
    message(FATAL_ERROR "VANTO_APT_REPOSITORY must be an https URL without a trailing slash; got '${VANTO_APT_REPOSITORY}'")
  endif()
  # The first packet of the file: a public key (tag 6), never a secret one
  # (tags 5 and 7), which would publish the signing key with every package.
  # Old-format tags are bits 5-2 of the first byte, new-format ones bits 5-0.
  file(READ "${VANTO_APT_KEYRING}" vanto_key_head LIMIT 1 HEX)
  math(EXPR vanto_key_byte "0x${vanto_key_head}")
  math(EXPR vanto_key_new "${vanto_key_byte} & 0x40")
  if(vanto_key_new)
    math(EXPR vanto_key_tag "${vanto_key_byte} & 0x3f")
  else()
    math(EXPR vanto_key_tag "(${vanto_key_byte} >> 2) & 0x0f")
  endif()
  math(EXPR vanto_key_packet "${vanto_key_byte} & 0x80")
  if(NOT vanto_key_packet OR NOT vanto_key_tag EQUAL 6)
    message(FATAL_ERROR "VANTO_APT_KEYRING is not a binary OpenPGP public key (packet tag ${vanto_key_tag}): "
                        "give the output of `gpg --export <key>`, never a secret key")
  endif()
  set(VANTO_APT_KEYRING_PATH "${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/keyrings/vanto-archive-keyring.gpg")
  set(VANTO_APT_SOURCE /etc/apt/sources.list.d/vanto.sources)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE VANTO_APT_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE vanto_dpkg_status)
  if(NOT vanto_dpkg_status EQUAL 0)
    message(FATAL_ERROR "dpkg --print-architecture failed")
  endif()
  configure_file(${vanto_linux_dir}/vanto.sources.in ${vanto_staged}/vanto.sources @ONLY)
  configure_file("${VANTO_APT_KEYRING}" ${vanto_staged}/vanto-archive-keyring.gpg COPYONLY)
  install(FILES ${vanto_staged}/vanto-archive-keyring.gpg DESTINATION ${CMAKE_INSTALL_DATADIR}/keyrings)
  # The package's only file outside /usr, and its only conffile: dpkg keeps a
  # user's change to it (or its deletion) through upgrades and removes it on purge.
  get_filename_component(vanto_apt_source_dir ${VANTO_APT_SOURCE} DIRECTORY)
  install(FILES ${vanto_staged}/vanto.sources DESTINATION ${vanto_apt_source_dir})
  file(WRITE ${vanto_staged}/conffiles "${VANTO_APT_SOURCE}\n")
  # lintian's rule against packages that add apt sources is for Debian's own;
  # the file says why this one does.
  install(FILES ${vanto_linux_dir}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME ${CPACK_PACKAGE_NAME})
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${vanto_staged}/conffiles)
  message(STATUS "vanto: the package adds the apt source ${VANTO_APT_REPOSITORY} ${VANTO_APT_SUITE} ${VANTO_APT_COMPONENT}")
else()
  message(STATUS "vanto: no VANTO_APT_KEYRING, so the package adds no apt source")
endif()
