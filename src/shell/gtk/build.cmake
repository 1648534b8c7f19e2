# The Linux window shell and its executable, `vanto`.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VANTO_GTK REQUIRED IMPORTED_TARGET gtk4 webkitgtk-6.0 gio-unix-2.0)
find_program(VANTO_GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)

# A demo or test build names the one certificate it trusts for the service
# host; a release build leaves this empty and trusts the system store only.
set(VANTO_TRUSTED_CERT "" CACHE FILEPATH "PEM certificate trusted for the service host (demo and test builds only)")
# A test build may trust it for further hosts too, to stand in for third-party sites.
set(VANTO_TRUSTED_CERT_OTHER_HOSTS "" CACHE STRING "Further hosts the compiled-in certificate is trusted for (test builds only)")

file(GLOB vanto_gtk_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(vanto ${vanto_gtk_sources})
target_link_libraries(vanto PRIVATE vanto_core PkgConfig::VANTO_GTK)
target_compile_options(vanto PRIVATE ${VANTO_WARNINGS})
vanto_embed(vanto gtk_bridge_page_js ${CMAKE_CURRENT_LIST_DIR}/bridge_page.js)
vanto_embed(vanto gtk_link_intent_js ${CMAKE_CURRENT_LIST_DIR}/link_intent.js)

if(VANTO_TRUSTED_CERT)
  if(NOT EXISTS "${VANTO_TRUSTED_CERT}")
    message(FATAL_ERROR "VANTO_TRUSTED_CERT names no file: ${VANTO_TRUSTED_CERT}")
  endif()
  vanto_embed(vanto gtk_trusted_cert_pem ${VANTO_TRUSTED_CERT})
  target_compile_definitions(vanto PRIVATE VANTO_TRUSTED_CERT=1)
  message(STATUS "vanto: trusting ${VANTO_TRUSTED_CERT} for the service host")
  if(VANTO_TRUSTED_CERT_OTHER_HOSTS)
    if(NOT VANTO_TRUSTED_CERT_OTHER_HOSTS MATCHES "^[A-Za-z0-9.:;-]+$")
      message(FATAL_ERROR "VANTO_TRUSTED_CERT_OTHER_HOSTS is a ;-separated list of host names or addresses")
    endif()
    string(REPLACE ";" "," vanto_other_hosts "${VANTO_TRUSTED_CERT_OTHER_HOSTS}")
    target_compile_definitions(vanto PRIVATE "VANTO_TRUSTED_CERT_OTHER_HOSTS=\"${vanto_other_hosts}\"")
    message(STATUS "vanto: trusting it for ${VANTO_TRUSTED_CERT_OTHER_HOSTS} too")
  endif()
endif()

# The window icon, when the icon set has been drawn, travels as a GResource.
set(vanto_icon_png ${PROJECT_SOURCE_DIR}/icons/128x128.png)
if(EXISTS ${vanto_icon_png})
  set(vanto_icon_dir ${CMAKE_CURRENT_BINARY_DIR}/gtk_icon)
  set(vanto_icon_xml ${vanto_icon_dir}/icon.gresource.xml)
  file(MAKE_DIRECTORY ${vanto_icon_dir})
  file(WRITE ${vanto_icon_xml}.in
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n"
    "  <gresource prefix=\"/org/vanto/shell/icons\">\n"
    "    <file alias=\"128x128/apps/vanto.png\">${vanto_icon_png}</file>\n"
    "  </gresource>\n</gresources>\n")
  configure_file(${vanto_icon_xml}.in ${vanto_icon_xml} COPYONLY)
  add_custom_command(OUTPUT ${vanto_icon_dir}/icon_resource.c
    COMMAND ${VANTO_GLIB_COMPILE_RESOURCES} --generate-source --target=${vanto_icon_dir}/icon_resource.c ${vanto_icon_xml}
    DEPENDS ${vanto_icon_xml} ${vanto_icon_png}
    COMMENT "Packing the window icon")
  target_sources(vanto PRIVATE ${vanto_icon_dir}/icon_resource.c)
endif()
