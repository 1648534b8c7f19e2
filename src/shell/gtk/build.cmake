# The Linux window shell and its executable, `vanto`.
#
# Two pieces: `vanto` links GLib/GIO and the portable core only, so that a
# launch which just hands over to the running shell never loads GTK or WebKit;
# the window shell is the module vanto-window.so, which `vanto` loads once it is
# the first instance. In the build tree the module sits beside `vanto`; the
# install rules put `vanto` in bin/ and the module in lib/<multiarch>/vanto/
# (lib/vanto/ where the toolchain names no multiarch folder), where `vanto`
# also looks, relative to itself.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VANTO_GTK REQUIRED IMPORTED_TARGET gtk4 webkitgtk-6.0 gio-unix-2.0 libpsl)
pkg_check_modules(VANTO_GIO REQUIRED IMPORTED_TARGET gio-2.0)
find_program(VANTO_GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)

# A demo or test build names the one certificate it trusts for the service
# host; a release build leaves this empty and trusts the system store only.
set(VANTO_TRUSTED_CERT "" CACHE FILEPATH "PEM certificate trusted for the service host (demo and test builds only)")
# A test build may trust it for further hosts too, to stand in for third-party sites.
set(VANTO_TRUSTED_CERT_OTHER_HOSTS "" CACHE STRING "Further hosts the compiled-in certificate is trusted for (test builds only)")

# The core goes into the module too.
set_target_properties(vanto_core PROPERTIES POSITION_INDEPENDENT_CODE ON)

file(GLOB vanto_gtk_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(FILTER vanto_gtk_sources EXCLUDE REGEX "/main\\.cpp$")
add_library(vanto_window MODULE ${vanto_gtk_sources})
set_target_properties(vanto_window PROPERTIES PREFIX "" OUTPUT_NAME vanto-window
                      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(vanto_window PRIVATE vanto_core PkgConfig::VANTO_GTK)
# Only the entry point leaves the module; the core inside stays its own.
target_link_options(vanto_window PRIVATE LINKER:--exclude-libs,ALL LINKER:--no-undefined LINKER:-soname,vanto-window.so)
target_compile_options(vanto_window PRIVATE ${VANTO_WARNINGS})
vanto_embed(vanto_window gtk_link_intent_js ${CMAKE_CURRENT_LIST_DIR}/link_intent.js)
vanto_embed(vanto_window gtk_requester_intents_js ${CMAKE_CURRENT_LIST_DIR}/requester_intents.js)

# Test builds only: the engine's own stand-in camera and microphone, so that
# capture can be tried where no device exists. A release build leaves it off.
option(VANTO_MOCK_CAPTURE_DEVICES "Give pages the engine's mock capture devices (test builds only)" OFF)
if(VANTO_MOCK_CAPTURE_DEVICES)
  target_compile_definitions(vanto_window PRIVATE VANTO_MOCK_CAPTURE_DEVICES=1)
  message(STATUS "vanto: the engine's mock capture devices stand in for real ones")
endif()
vanto_embed(vanto_window gtk_user_activation_js ${CMAKE_CURRENT_LIST_DIR}/user_activation.js)

# A private module of an architecture goes below the multiarch folder, as
# Debian places private libraries; a package's ldconfig hooks, which concern
# the shared folders lib/ and lib/*/ only, then stay out of its scripts.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(VANTO_MODULE_DIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/vanto)
else()
  set(VANTO_MODULE_DIR lib/vanto)
endif()

add_executable(vanto ${CMAKE_CURRENT_LIST_DIR}/main.cpp ${CMAKE_CURRENT_LIST_DIR}/instance_claim.cpp
               ${CMAKE_CURRENT_LIST_DIR}/single_instance.cpp ${CMAKE_CURRENT_LIST_DIR}/renderer_choice.cpp)
target_link_libraries(vanto PRIVATE vanto_core PkgConfig::VANTO_GIO ${CMAKE_DL_LIBS})
target_compile_options(vanto PRIVATE ${VANTO_WARNINGS})
target_compile_definitions(vanto PRIVATE VANTO_MODULE_DIR_FROM_BIN="../${VANTO_MODULE_DIR}"
                           VANTO_VERSION="${PROJECT_VERSION}")
# The launcher tells GDK to leave OpenGL alone without loading GTK itself, so
# it learns from the build which switch this GTK reads.
if(VANTO_GTK_gtk4_VERSION VERSION_GREATER_EQUAL 4.16)
  target_compile_definitions(vanto PRIVATE VANTO_GTK_HAS_GDK_DISABLE)
endif()
# What the core would bring along for the window shell (ICU, Brotli) stays out.
target_link_options(vanto PRIVATE LINKER:--as-needed)
# Building `vanto` builds what it loads.
add_dependencies(vanto vanto_window)

install(TARGETS vanto RUNTIME DESTINATION bin)
install(TARGETS vanto_window LIBRARY DESTINATION ${VANTO_MODULE_DIR})

if(VANTO_TRUSTED_CERT)
  if(NOT EXISTS "${VANTO_TRUSTED_CERT}")
    message(FATAL_ERROR "VANTO_TRUSTED_CERT names no file: ${VANTO_TRUSTED_CERT}")
  endif()
  vanto_embed(vanto_window gtk_trusted_cert_pem ${VANTO_TRUSTED_CERT})
  target_compile_definitions(vanto_window PRIVATE VANTO_TRUSTED_CERT=1)
  message(STATUS "vanto: trusting ${VANTO_TRUSTED_CERT} for the service host")
  if(VANTO_TRUSTED_CERT_OTHER_HOSTS)
    if(NOT VANTO_TRUSTED_CERT_OTHER_HOSTS MATCHES "^[A-Za-z0-9.:;-]+$")
      message(FATAL_ERROR "VANTO_TRUSTED_CERT_OTHER_HOSTS is a ;-separated list of host names or addresses")
    endif()
    string(REPLACE ";" "," vanto_other_hosts "${VANTO_TRUSTED_CERT_OTHER_HOSTS}")
    target_compile_definitions(vanto_window PRIVATE "VANTO_TRUSTED_CERT_OTHER_HOSTS=\"${vanto_other_hosts}\"")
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
  target_sources(vanto_window PRIVATE ${vanto_icon_dir}/icon_resource.c)
endif()

# VANTO_DEVELOPER_TOOLS: see src/shell/build.cmake.
if(VANTO_DEVELOPER_TOOLS)
  target_compile_definitions(vanto_window PRIVATE VANTO_DEVELOPER_TOOLS=1)
endif()
