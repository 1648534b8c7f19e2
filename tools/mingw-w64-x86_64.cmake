# Cross build for Windows x86-64 with Debian's mingw-w64 (posix threads flavour):
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=tools/mingw-w64-x86_64.cmake -DVANTO_PLATFORM=win32
# Executables link the C and C++ runtimes statically, so vanto.exe runs with no
# DLL beside it, and are GUI programs for Windows 6.0 and later (no console
# window opens when the shell starts).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.0)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VANTO_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${VANTO_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${VANTO_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${VANTO_MINGW_TRIPLE}-windres REQUIRED)
find_program(CMAKE_AR NAMES ${VANTO_MINGW_TRIPLE}-gcc-ar-posix ${VANTO_MINGW_TRIPLE}-ar)
find_program(CMAKE_RANLIB NAMES ${VANTO_MINGW_TRIPLE}-gcc-ranlib-posix ${VANTO_MINGW_TRIPLE}-ranlib)
find_program(CMAKE_STRIP NAMES ${VANTO_MINGW_TRIPLE}-strip)

set(CMAKE_FIND_ROOT_PATH /usr/${VANTO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wide-character Win32 API everywhere; no min/max macros to fight std::min.
set(VANTO_WIN32_DEFINES "-DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX -D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")
set(CMAKE_C_FLAGS_INIT "${VANTO_WIN32_DEFINES}")
set(CMAKE_CXX_FLAGS_INIT "${VANTO_WIN32_DEFINES}")
set(CMAKE_RC_FLAGS_INIT "-DUNICODE -D_UNICODE")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--subsystem,windows:6.0 -Wl,--major-os-version,6 -Wl,--minor-os-version,0")

# Test programs run under Wine on Linux; test discovery waits until the tests
# are run instead of executing the new binary right after it is linked.
find_program(VANTO_WINE NAMES wine wine64 PATHS /usr/lib/wine)
if(VANTO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTO_WINE})
endif()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
