# Windows Runtime headers for the toast service. mingw-w64 ships none for
# toasts, so widl (Wine 8, from Debian's wine64-tools) compiles the service's
# own IDL into the build tree, together with the headers of Wine's foundation
# IDL that it imports (mingw-w64's own were made by an older widl and lack the
# parameterized types). Wine's IDL files are read where Debian installs them.
# Included by src/shell/win32/build.cmake once vanto_win32 exists.

find_program(VANTO_WIDL widl)
set(VANTO_WINE_IDL_DIR /usr/include/wine/wine/windows)
if(NOT VANTO_WIDL OR NOT EXISTS ${VANTO_WINE_IDL_DIR}/windows.foundation.idl)
  message(FATAL_ERROR "widl 8 and Wine's IDL files are missing: install Debian's wine64-tools and libwine-dev")
endif()

set(VANTO_WINRT_INCLUDE ${CMAKE_BINARY_DIR}/winrt-include)
set(vanto_winrt_headers)
foreach(idl ${VANTO_WINE_IDL_DIR}/windows.foundation.idl ${VANTO_WINE_IDL_DIR}/windows.foundation.collections.idl
            ${CMAKE_CURRENT_LIST_DIR}/toast_notifications.idl)
  get_filename_component(name ${idl} NAME_WLE)
  set(header ${VANTO_WINRT_INCLUDE}/${name}.h)
  add_custom_command(OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VANTO_WINRT_INCLUDE}
    COMMAND ${VANTO_WIDL} --winrt -I ${VANTO_WINE_IDL_DIR} -h -o ${header} ${idl}
    DEPENDS ${idl}
    COMMENT "widl ${name}.idl"
    VERBATIM)
  list(APPEND vanto_winrt_headers ${header})
endforeach()
add_custom_target(vanto_winrt_headers DEPENDS ${vanto_winrt_headers})

add_dependencies(vanto_win32 vanto_winrt_headers)
# A system folder: generated code is not held to the project's warnings, and
# it comes before mingw-w64's own foundation headers, which it replaces.
target_include_directories(vanto_win32 SYSTEM PUBLIC ${VANTO_WINRT_INCLUDE})
