# The updater's build settings, compiled into update/update_build_settings.h.
#   VANTO_UPDATE_PUBLIC_KEYS     minisign public keys (the base64 line of each minisign.pub), ;-separated:
#                                a manifest signed by any of them is accepted, so a new key can ship
#                                before the old one stops signing.
#   VANTO_UPDATE_MANIFEST_URL    where the manifest is fetched; empty for
#                                <service origin>/desktop/update/windows-x64/stable.json.
#   VANTO_UPDATE_DOWNLOAD_HOSTS  hosts besides the service's that installers may come from, ;-separated.
#   VANTO_UPDATE_PUBLISHERS      Authenticode signer names accepted on a signed build's installers, ;-separated.
set(VANTO_UPDATE_PUBLIC_KEYS "" CACHE STRING "minisign public keys accepted for update manifests (;-separated)")
set(VANTO_UPDATE_MANIFEST_URL "" CACHE STRING "URL of the update manifest; empty for the service's own")
set(VANTO_UPDATE_DOWNLOAD_HOSTS "" CACHE STRING "hosts besides the service's that installers may come from")
set(VANTO_UPDATE_PUBLISHERS "" CACHE STRING "Authenticode signer names accepted on a signed build's installers")

find_package(PkgConfig REQUIRED)
if(WIN32)
  # Built from Debian's source package by the Windows shell's build.cmake.
  target_link_libraries(vanto_core PUBLIC vanto_sodium)
else()
  pkg_check_modules(VANTO_SODIUM REQUIRED IMPORTED_TARGET libsodium)
  target_link_libraries(vanto_core PUBLIC PkgConfig::VANTO_SODIUM)
endif()

# C++ string literals of a CMake list, each checked against `pattern`.
function(vanto_update_literals out name pattern)
  set(text "")
  foreach(item ${ARGN})
    if(NOT item MATCHES "${pattern}")
      message(FATAL_ERROR "${name}: '${item}' is not one")
    endif()
    string(APPEND text "\"${item}\", ")
  endforeach()
  list(LENGTH ARGN count)
  set(${out} "${text}" PARENT_SCOPE)
  set(${out}_COUNT ${count} PARENT_SCOPE)
endfunction()
vanto_update_literals(VANTO_UPDATE_KEY_LITERALS VANTO_UPDATE_PUBLIC_KEYS "^[A-Za-z0-9+/]+=*$" ${VANTO_UPDATE_PUBLIC_KEYS})
vanto_update_literals(VANTO_UPDATE_HOST_LITERALS VANTO_UPDATE_DOWNLOAD_HOSTS "^[a-z0-9.:-]+$" ${VANTO_UPDATE_DOWNLOAD_HOSTS})
vanto_update_literals(VANTO_UPDATE_PUBLISHER_LITERALS VANTO_UPDATE_PUBLISHERS "^[^\"\\\\]+$" ${VANTO_UPDATE_PUBLISHERS})
set(VANTO_UPDATE_MANIFEST_URL_VALUE "${VANTO_UPDATE_MANIFEST_URL}")
if(NOT VANTO_UPDATE_MANIFEST_URL_VALUE)
  set(VANTO_UPDATE_MANIFEST_URL_VALUE "${VANTO_SERVICE_ORIGIN}/desktop/update/windows-x64/stable.json")
endif()
if(NOT VANTO_UPDATE_MANIFEST_URL_VALUE MATCHES "^https://[^\"\\\\ ]+$")
  message(FATAL_ERROR "VANTO_UPDATE_MANIFEST_URL must be an https URL; got '${VANTO_UPDATE_MANIFEST_URL_VALUE}'")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/update_build_settings.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/update/update_build_settings.h @ONLY)
