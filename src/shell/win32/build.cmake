# The Windows window shell, its executable and its resources. Included by
# src/CMakeLists.txt when VANTO_PLATFORM is win32 (the mingw-w64 cross build).

set(VANTO_WIN32_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VANTO_DEPS_DIR ${CMAKE_BINARY_DIR}/deps)

# Third-party code for Windows comes from Debian's own packages only. -------

# Brotli's decoder from Debian's brotli source package.
if(NOT EXISTS ${VANTO_DEPS_DIR}/brotli.path)
  execute_process(COMMAND ${CMAKE_COMMAND} -DPACKAGE=brotli -DDEST=${VANTO_DEPS_DIR}
                          -P ${VANTO_WIN32_DIR}/debian_source.cmake
                  RESULT_VARIABLE vanto_fetch_status)
  if(NOT vanto_fetch_status EQUAL 0)
    message(FATAL_ERROR "could not fetch Debian's brotli source package")
  endif()
endif()
file(STRINGS ${VANTO_DEPS_DIR}/brotli.path VANTO_BROTLI_SOURCE LIMIT_COUNT 1)
file(GLOB vanto_brotli_sources ${VANTO_BROTLI_SOURCE}/c/common/*.c ${VANTO_BROTLI_SOURCE}/c/dec/*.c)
add_library(vanto_brotlidec STATIC ${vanto_brotli_sources})
target_include_directories(vanto_brotlidec SYSTEM PUBLIC ${VANTO_BROTLI_SOURCE}/c/include)
target_link_libraries(vanto_core PUBLIC vanto_brotlidec)

# libsodium (Ed25519 and BLAKE2b for the update manifest's signature) from
# Debian's libsodium source package, with the quilt patches Debian applies.
# Built from its portable C only: no processor-specific variant is enabled
# (configure's HAVE_* checks), which signature checks of a few kilobytes do
# not miss, and no generated configuration beyond its version header.
if(NOT EXISTS ${VANTO_DEPS_DIR}/libsodium.path)
  execute_process(COMMAND ${CMAKE_COMMAND} -DPACKAGE=libsodium -DDEST=${VANTO_DEPS_DIR}
                          -P ${VANTO_WIN32_DIR}/debian_source.cmake
                  RESULT_VARIABLE vanto_fetch_status)
  if(NOT vanto_fetch_status EQUAL 0)
    message(FATAL_ERROR "could not fetch Debian's libsodium source package")
  endif()
endif()
file(STRINGS ${VANTO_DEPS_DIR}/libsodium.path VANTO_SODIUM_SOURCE LIMIT_COUNT 1)
file(STRINGS ${VANTO_SODIUM_SOURCE}/configure.ac vanto_sodium_ac REGEX "^(AC_INIT\\(|SODIUM_LIBRARY_VERSION_M)")
string(REGEX MATCH "AC_INIT\\(\\[libsodium\\],\\[([0-9.]+)\\]" vanto_match "${vanto_sodium_ac}")
set(VERSION ${CMAKE_MATCH_1})
string(REGEX MATCH "SODIUM_LIBRARY_VERSION_MAJOR=([0-9]+)" vanto_match "${vanto_sodium_ac}")
set(SODIUM_LIBRARY_VERSION_MAJOR ${CMAKE_MATCH_1})
string(REGEX MATCH "SODIUM_LIBRARY_VERSION_MINOR=([0-9]+)" vanto_match "${vanto_sodium_ac}")
set(SODIUM_LIBRARY_VERSION_MINOR ${CMAKE_MATCH_1})
if(NOT VERSION OR NOT SODIUM_LIBRARY_VERSION_MAJOR OR NOT SODIUM_LIBRARY_VERSION_MINOR)
  message(FATAL_ERROR "libsodium's configure.ac in ${VANTO_SODIUM_SOURCE} names no version")
endif()
set(SODIUM_LIBRARY_MINIMAL_DEF "")
# Beside the header template in the unpacked tree (in the build folder), where configure puts it.
configure_file(${VANTO_SODIUM_SOURCE}/src/libsodium/include/sodium/version.h.in
               ${VANTO_SODIUM_SOURCE}/src/libsodium/include/sodium/version.h @ONLY)
file(GLOB_RECURSE vanto_sodium_sources ${VANTO_SODIUM_SOURCE}/src/libsodium/*.c)
add_library(vanto_sodium STATIC ${vanto_sodium_sources})
target_include_directories(vanto_sodium SYSTEM PUBLIC ${VANTO_SODIUM_SOURCE}/src/libsodium/include)
target_include_directories(vanto_sodium PRIVATE ${VANTO_SODIUM_SOURCE}/src/libsodium/include/sodium)
target_compile_definitions(vanto_sodium PUBLIC SODIUM_STATIC PRIVATE NATIVE_LITTLE_ENDIAN HAVE_TI_MODE)
# A section per function, so that the linker drops what a signature check
# never calls; and no unwind tables, without which it could not: the default
# linker script keeps every .pdata entry, and each entry holds on to its
# function. The library's C calls back into nothing that unwinds through it.
target_compile_options(vanto_sodium PRIVATE -w -ffunction-sections -fdata-sections
                       -fno-asynchronous-unwind-tables -fno-unwind-tables)
# randombytes' RtlGenRandom (SystemFunction036)
target_link_libraries(vanto_sodium PRIVATE advapi32)

# GoogleTest from the sources Debian's googletest package ships, built with
# the cross compiler as part of this build. tests/ finds it through a package
# file that names the targets defined here.
if(VANTO_BUILD_TESTS)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${VANTO_DEPS_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  file(WRITE ${VANTO_DEPS_DIR}/gtest-package/GTestConfig.cmake
    "# GTest::gtest and GTest::gtest_main are built from /usr/src/googletest by src/shell/win32/build.cmake.\n"
    "set(GTest_FOUND TRUE)\n")
  set(GTest_DIR ${VANTO_DEPS_DIR}/gtest-package CACHE PATH "GoogleTest built in-tree for Windows" FORCE)
endif()

# The WebView2 SDK from NuGet (headers and Microsoft's static loader).
include(${VANTO_WIN32_DIR}/webview2_sdk.cmake)
file(STRINGS ${vanto_wv2_package}/build/native/include/WebView2EnvironmentOptions.h vanto_wv2_target
     REGEX "^#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION L\"[0-9.]+\"")
string(REGEX MATCH "[0-9.]+\"$" vanto_wv2_target "${vanto_wv2_target}")
string(REPLACE "\"" "" vanto_wv2_target "${vanto_wv2_target}")
if(NOT vanto_wv2_target)
  message(FATAL_ERROR "the WebView2 SDK names no target runtime version")
endif()

# Header-only libraries are the same on every platform. The unit tests read
# JSON with Debian's nlohmann-json; it is copied in alone, so that no other
# Linux header is ever on the cross compiler's path.
if(NOT EXISTS /usr/include/nlohmann/json.hpp)
  message(FATAL_ERROR "nlohmann/json.hpp is missing: install Debian's nlohmann-json3-dev")
endif()
file(COPY /usr/include/nlohmann DESTINATION ${VANTO_DEPS_DIR}/include)
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${VANTO_DEPS_DIR}/include CACHE INTERNAL
    "Header-only libraries for every C++ source of the Windows build")

# Portable seams with a Windows implementation. ------------------------------
target_sources(vanto_core PRIVATE ${VANTO_WIN32_DIR}/uts46_to_ascii.cpp)
target_link_libraries(vanto_core PUBLIC kernel32)

# The Win32 services and window shell. ---------------------------------------
file(GLOB vanto_win32_sources CONFIGURE_DEPENDS ${VANTO_WIN32_DIR}/*.cpp)
list(FILTER vanto_win32_sources EXCLUDE REGEX "/(main|uts46_to_ascii)\\.cpp$")
# The updater (updater*.cpp): on when the build names the keys its manifests
# are signed with; VANTO_UPDATER=OFF leaves it out of the executable.
if(VANTO_UPDATE_PUBLIC_KEYS)
  set(vanto_updater_default ON)
else()
  set(vanto_updater_default OFF)
endif()
option(VANTO_UPDATER "Build the Windows updater into vanto.exe (needs VANTO_UPDATE_PUBLIC_KEYS)" ${vanto_updater_default})
if(VANTO_UPDATER AND NOT VANTO_UPDATE_PUBLIC_KEYS)
  message(FATAL_ERROR "VANTO_UPDATER needs VANTO_UPDATE_PUBLIC_KEYS: no manifest could ever be accepted")
endif()
if(NOT VANTO_UPDATER)
  list(FILTER vanto_win32_sources EXCLUDE REGEX "/updater[^/]*\\.cpp$")
endif()
# Linked right after the loader, whose MSVC runtime symbols it supplies.
add_library(vanto_msvc_stand_ins STATIC ${VANTO_WIN32_DIR}/msvc_runtime_stand_ins.c)
add_library(vanto_win32 STATIC ${vanto_win32_sources})
target_include_directories(vanto_win32 SYSTEM PUBLIC ${VANTO_WEBVIEW2_INCLUDE})
target_compile_definitions(vanto_win32 PRIVATE "VANTO_WEBVIEW2_TARGET_VERSION=L\"${vanto_wv2_target}\"")
# The toast activator's COM class: a name-based UUID (RFC 9562, version 8) of
# the service origin, so that builds for different services never share one.
# The installer registers the same class (tools/packaging/windows).
string(SHA256 vanto_activator_hash "toast activator ${VANTO_SERVICE_ORIGIN}")
string(TOUPPER "${vanto_activator_hash}" vanto_activator_hash)
string(SUBSTRING "${vanto_activator_hash}" 0 8 vanto_clsid_1)
string(SUBSTRING "${vanto_activator_hash}" 8 4 vanto_clsid_2)
string(SUBSTRING "${vanto_activator_hash}" 13 3 vanto_clsid_3)
string(SUBSTRING "${vanto_activator_hash}" 17 3 vanto_clsid_4)
string(SUBSTRING "${vanto_activator_hash}" 20 12 vanto_clsid_5)
set(VANTO_TOAST_ACTIVATOR_CLSID "{${vanto_clsid_1}-${vanto_clsid_2}-8${vanto_clsid_3}-A${vanto_clsid_4}-${vanto_clsid_5}}"
    CACHE INTERNAL "the toast activator's class ID")
target_compile_definitions(vanto_win32 PRIVATE "VANTO_TOAST_ACTIVATOR_CLSID=L\"${VANTO_TOAST_ACTIVATOR_CLSID}\"")
target_link_libraries(vanto_win32 PUBLIC vanto_core ${VANTO_WEBVIEW2_LOADER} vanto_msvc_stand_ins
                      user32 gdi32 dwmapi shell32 shlwapi advapi32 ole32 uuid bcrypt)
if(VANTO_UPDATER)
  target_compile_definitions(vanto_win32 PUBLIC VANTO_UPDATER=1)
  target_link_libraries(vanto_win32 PUBLIC winhttp)
  # A signed build takes only installers signed by an accepted publisher.
  if(VANTO_SIGN_PKCS12)
    if(NOT VANTO_UPDATE_PUBLISHERS)
      message(FATAL_ERROR "a signed build with the updater needs VANTO_UPDATE_PUBLISHERS (the installers' signer names)")
    endif()
    target_compile_definitions(vanto_win32 PRIVATE VANTO_UPDATE_AUTHENTICODE=1)
    target_link_libraries(vanto_win32 PUBLIC wintrust crypt32)
  endif()
endif()
# COM objects end through Release, never through a pointer to their
# interface, whose destructors COM leaves non-virtual by design.
set(VANTO_WIN32_WARNINGS ${VANTO_WARNINGS} -Wno-non-virtual-dtor)
target_compile_options(vanto_win32 PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${VANTO_WIN32_WARNINGS}>)
vanto_embed(vanto_win32 win32_top_level_only_js ${VANTO_WIN32_DIR}/top_level_only.js)
# The toasts' picture for a copy that was never installed (toast_identity.h).
vanto_embed(vanto_win32 toast_picture_png ${PROJECT_SOURCE_DIR}/icons/128x128.png)
# VANTO_DEVELOPER_TOOLS: see src/shell/build.cmake.
if(VANTO_DEVELOPER_TOOLS)
  target_compile_definitions(vanto_win32 PRIVATE VANTO_DEVELOPER_TOOLS=1)
endif()
include(${VANTO_WIN32_DIR}/winrt/build.cmake)

# The executable's resources: icon group, version record, manifest.
set(VANTO_PRODUCT_NAME "VANTO")
set(VANTO_ICON_FILE ${PROJECT_SOURCE_DIR}/icons/icon.ico)
set(VANTO_MANIFEST_FILE ${VANTO_WIN32_DIR}/vanto.manifest)
configure_file(${VANTO_WIN32_DIR}/vanto.rc.in ${CMAKE_CURRENT_BINARY_DIR}/vanto.rc @ONLY)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/vanto.rc PROPERTIES
  OBJECT_DEPENDS "${VANTO_ICON_FILE};${VANTO_MANIFEST_FILE}")
set(VANTO_WIN32_RESOURCES ${CMAKE_CURRENT_BINARY_DIR}/vanto.rc)

add_executable(vanto WIN32 ${VANTO_WIN32_DIR}/main.cpp ${VANTO_WIN32_RESOURCES})
target_link_libraries(vanto PRIVATE vanto_win32)
target_compile_options(vanto PRIVATE ${VANTO_WARNINGS})
# The static WebView2 loader puts every constant in a section of its own and
# relies on the linker to drop the ones nobody uses, as MSVC's does.
target_link_options(vanto PRIVATE -Wl,--gc-sections)
set_target_properties(vanto PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/win32)

# Test programs that drive the Win32 services under Wine.
if(VANTO_BUILD_TESTS)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/win32 ${CMAKE_BINARY_DIR}/tests/win32)
endif()
