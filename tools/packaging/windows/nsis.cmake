# The Windows installer: VANTO-<version>-setup-x64.exe, a per-user NSIS
# installer made with Debian's makensis from the cross-built vanto.exe.
#
#   cmake --build <build-win> --target installer

set(vanto_windows_dir ${CMAKE_CURRENT_LIST_DIR})

# Stamps the Start-menu shortcut with the application identifier; it travels
# inside the installer and is never installed.
add_executable(vanto_shortcut_identity ${vanto_windows_dir}/shortcut_identity.cpp)
target_compile_options(vanto_shortcut_identity PRIVATE ${VANTO_WARNINGS})
target_link_options(vanto_shortcut_identity PRIVATE -municode)
target_link_libraries(vanto_shortcut_identity PRIVATE ole32 uuid)
set_target_properties(vanto_shortcut_identity PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/win32)

find_program(VANTO_MAKENSIS makensis)
if(NOT VANTO_MAKENSIS)
  message(STATUS "vanto: makensis not found (Debian's nsis package); no installer target")
  return()
endif()

set(VANTO_INSTALLER_NAME "VANTO-${PROJECT_VERSION}-setup-x64.exe")
set(VANTO_INSTALLER ${CPACK_PACKAGE_DIRECTORY}/${VANTO_INSTALLER_NAME})
set(VANTO_INSTALLED_PRODUCT "VANTO")  # folder, shortcut and entry names
set(VANTO_PUBLISHER "VANTO")
configure_file(${vanto_windows_dir}/vanto.nsi.in ${CMAKE_BINARY_DIR}/packaging/vanto.nsi @ONLY)

set(vanto_shipped_exe ${CMAKE_BINARY_DIR}/packaging/vanto.exe)
add_custom_command(OUTPUT ${VANTO_INSTALLER}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CPACK_PACKAGE_DIRECTORY}
  COMMAND ${CMAKE_STRIP} -o ${vanto_shipped_exe} $<TARGET_FILE:vanto>
  COMMAND ${VANTO_MAKENSIS} -V2 -WX
          "-DVANTO_EXE=${vanto_shipped_exe}"
          "-DVANTO_SHORTCUT_IDENTITY=$<TARGET_FILE:vanto_shortcut_identity>"
          "-DVANTO_OUTPUT=${VANTO_INSTALLER}"
          ${CMAKE_BINARY_DIR}/packaging/vanto.nsi
  DEPENDS vanto vanto_shortcut_identity ${CMAKE_BINARY_DIR}/packaging/vanto.nsi
          ${PROJECT_SOURCE_DIR}/icons/icon.ico ${PROJECT_SOURCE_DIR}/icons/128x128.png
  COMMENT "Making ${VANTO_INSTALLER_NAME}")
add_custom_target(installer DEPENDS ${VANTO_INSTALLER})
