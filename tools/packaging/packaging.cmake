# Installers: the Debian package of the Linux shell (CPack's DEB generator)
# and the Windows installer (NSIS). Included by the top-level CMakeLists.txt
# after the shell's targets exist.
#
#   cmake --build <build> --target vanto && cd <build> && cpack -G DEB
#                                               the Debian package (gtk build)
#   cmake --build <build> --target installer    the Windows installer (win32 build)

# The application identifier, as the shell derives it from the service host:
# the host's labels reversed, then "desktop".
string(REGEX REPLACE "^https://([^:/]+).*$" "\\1" vanto_service_host "${VANTO_SERVICE_ORIGIN}")
string(REPLACE "." ";" vanto_host_labels "${vanto_service_host}")
list(REVERSE vanto_host_labels)
list(APPEND vanto_host_labels desktop)
list(JOIN vanto_host_labels "." VANTO_IDENTIFIER)

set(VANTO_PACKAGE_MAINTAINER "VANTO desktop team <desktop@vanto.app>" CACHE STRING
    "Maintainer named in the Debian package and publisher of the Windows installer")
set(VANTO_PACKAGE_SUMMARY "native desktop shell for the VANTO web service")
set(VANTO_PACKAGE_DESCRIPTION "VANTO desktop app: a native shell around ${VANTO_SERVICE_ORIGIN}")

set(CPACK_PACKAGE_NAME vanto)
set(CPACK_PACKAGE_VENDOR "VANTO")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${VANTO_PACKAGE_SUMMARY}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${VANTO_SERVICE_ORIGIN}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

if(VANTO_PLATFORM STREQUAL "gtk")
  include(${CMAKE_CURRENT_LIST_DIR}/linux/deb.cmake)
else()
  # The Windows installer is made by makensis directly, not through CPack.
  if(VANTO_PLATFORM STREQUAL "win32")
    include(${CMAKE_CURRENT_LIST_DIR}/windows/nsis.cmake)
  endif()
  return()
endif()

include(CPack)
