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

# Authenticode signing of vanto.exe, the uninstaller and the installer: a PKCS#12 file with the
# code-signing certificate and its key, a file holding its password (neither ever committed), and
# optionally an RFC 3161 timestamp server. Without the first two the installer is built unsigned.
set(VANTO_SIGN_PKCS12 "" CACHE FILEPATH "PKCS#12 file with the Authenticode certificate and key; empty: unsigned")
set(VANTO_SIGN_PASSWORD_FILE "" CACHE FILEPATH "File holding the PKCS#12 file's password")
set(VANTO_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 timestamp server for the signatures; empty: none")
set(vanto_sign_script ${vanto_windows_dir}/sign.sh)
set(vanto_sign_exe)
set(VANTO_NSIS_SIGNING "; Unsigned: no signing certificate is configured.")
if(VANTO_SIGN_PKCS12 OR VANTO_SIGN_PASSWORD_FILE)
  if(NOT VANTO_SIGN_PKCS12 OR NOT VANTO_SIGN_PASSWORD_FILE)
    message(FATAL_ERROR "vanto: signing needs both VANTO_SIGN_PKCS12 and VANTO_SIGN_PASSWORD_FILE")
  endif()
  foreach(file ${VANTO_SIGN_PKCS12} ${VANTO_SIGN_PASSWORD_FILE})
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "vanto: no ${file} to sign with")
    endif()
  endforeach()
  find_program(VANTO_OSSLSIGNCODE osslsigncode)
  if(NOT VANTO_OSSLSIGNCODE)
    message(FATAL_ERROR "vanto: signing needs osslsigncode (Debian's osslsigncode package)")
  endif()
  set(vanto_sign_options --pkcs12 ${VANTO_SIGN_PKCS12} --password-file ${VANTO_SIGN_PASSWORD_FILE})
  set(vanto_sign_nsis "sh \"${vanto_sign_script}\" --pkcs12 \"${VANTO_SIGN_PKCS12}\" --password-file \"${VANTO_SIGN_PASSWORD_FILE}\"")
  if(VANTO_SIGN_TIMESTAMP_URL)
    list(APPEND vanto_sign_options --timestamp ${VANTO_SIGN_TIMESTAMP_URL})
    string(APPEND vanto_sign_nsis " --timestamp \"${VANTO_SIGN_TIMESTAMP_URL}\"")
  endif()
  set(vanto_sign_exe COMMAND sh ${vanto_sign_script} ${vanto_sign_options} ${CMAKE_BINARY_DIR}/packaging/vanto.exe)
  # makensis runs these on the uninstaller it writes into the installer and on the finished installer;
  # the signed uninstaller is also kept beside the build for checking.
  set(VANTO_NSIS_SIGNING "!uninstfinalize '${vanto_sign_nsis} --copy-to \"${CMAKE_BINARY_DIR}/packaging/uninstall.exe\" \"%1\"' = 0\n!finalize '${vanto_sign_nsis} \"%1\"' = 0")
  message(STATUS "vanto: the Windows binaries are signed with ${VANTO_SIGN_PKCS12}")
endif()

set(VANTO_INSTALLER_NAME "VANTO-${PROJECT_VERSION}-setup-x64.exe")
set(VANTO_INSTALLER ${CPACK_PACKAGE_DIRECTORY}/${VANTO_INSTALLER_NAME})
set(VANTO_INSTALLED_PRODUCT "VANTO")  # folder, shortcut and entry names
set(VANTO_PUBLISHER "VANTO")
configure_file(${vanto_windows_dir}/vanto.nsi.in ${CMAKE_BINARY_DIR}/packaging/vanto.nsi @ONLY)

# The finish page's picture, made from the application icon.
set(vanto_wizard_picture ${CMAKE_BINARY_DIR}/packaging/wizard.bmp)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(OUTPUT ${vanto_wizard_picture}
  COMMAND ${Python3_EXECUTABLE} ${vanto_windows_dir}/wizard_picture.py ${PROJECT_SOURCE_DIR}/icons/128x128.png
          ${vanto_wizard_picture}
  DEPENDS ${vanto_windows_dir}/wizard_picture.py ${PROJECT_SOURCE_DIR}/icons/128x128.png
  COMMENT "Making the installer's wizard picture")

# makensis on vanto.nsi: the setup `output` of `version`, carrying `exe` as
# vanto.exe. The commands before it (PRE_COMMANDS) make that exe.
function(vanto_add_setup output version exe)
  cmake_parse_arguments(PARSE_ARGV 3 setup "" "" "PRE_COMMANDS")
  get_filename_component(output_dir ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${output_dir}
    ${setup_PRE_COMMANDS}
    COMMAND ${VANTO_MAKENSIS} -V2 -WX
            "-DVERSION=${version}"
            "-DVANTO_EXE=${exe}"
            "-DVANTO_SHORTCUT_IDENTITY=$<TARGET_FILE:vanto_shortcut_identity>"
            "-DVANTO_OUTPUT=${output}"
            ${CMAKE_BINARY_DIR}/packaging/vanto.nsi
    DEPENDS vanto vanto_shortcut_identity ${CMAKE_BINARY_DIR}/packaging/vanto.nsi ${vanto_sign_script}
            ${vanto_wizard_picture}
            ${PROJECT_SOURCE_DIR}/icons/icon.ico ${PROJECT_SOURCE_DIR}/icons/128x128.png
    COMMENT "Making the setup of version ${version}")
endfunction()

set(vanto_shipped_exe ${CMAKE_BINARY_DIR}/packaging/vanto.exe)
vanto_add_setup(${VANTO_INSTALLER} ${PROJECT_VERSION} ${vanto_shipped_exe}
  PRE_COMMANDS COMMAND ${CMAKE_STRIP} -o ${vanto_shipped_exe} $<TARGET_FILE:vanto> ${vanto_sign_exe})
add_custom_target(installer DEPENDS ${VANTO_INSTALLER})

# A setup of the version before this one, for the upgrade test only: the same
# script stamped with the earlier number, carrying the unstripped vanto.exe so
# that an upgrade that keeps the old program shows.
#
#   cmake --build <build-win> --target installer_previous
if(PROJECT_VERSION_PATCH GREATER 0)
  math(EXPR vanto_previous_patch "${PROJECT_VERSION_PATCH} - 1")
  set(VANTO_PREVIOUS_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${vanto_previous_patch}")
elseif(PROJECT_VERSION_MINOR GREATER 0)
  math(EXPR vanto_previous_minor "${PROJECT_VERSION_MINOR} - 1")
  set(VANTO_PREVIOUS_VERSION "${PROJECT_VERSION_MAJOR}.${vanto_previous_minor}.0")
else()
  math(EXPR vanto_previous_major "${PROJECT_VERSION_MAJOR} - 1")
  set(VANTO_PREVIOUS_VERSION "${vanto_previous_major}.0.0")
endif()
set(VANTO_PREVIOUS_INSTALLER ${CMAKE_BINARY_DIR}/packaging/previous/VANTO-${VANTO_PREVIOUS_VERSION}-setup-x64.exe)
vanto_add_setup(${VANTO_PREVIOUS_INSTALLER} ${VANTO_PREVIOUS_VERSION} $<TARGET_FILE:vanto>)
add_custom_target(installer_previous DEPENDS ${VANTO_PREVIOUS_INSTALLER})
