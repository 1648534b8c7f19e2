#!/usr/bin/env bash
# The Windows installer: builds VANTO-<version>-setup-x64.exe in the Windows build (build-win, as the
# Windows stage configures it) and runs tests/packaging/wine_installer.py against it in a fresh Wine
# prefix on a headless X server.
set -euo pipefail
cd "$(dirname "$0")/../.."

version=$(sed -n 's/^project(vanto VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
build=build-win
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=tools/mingw-w64-x86_64.cmake \
  -DVANTO_PLATFORM=win32 -DCMAKE_BUILD_TYPE=MinSizeRel -DVANTO_WERROR=ON >/dev/null
cmake --build "$build" --target installer vanto_win32_probe >/dev/null
setup="$build/packages/VANTO-$version-setup-x64.exe"
[[ -f $setup ]] || { echo "nsis: no $setup"; exit 1; }
echo "nsis: $setup is $(stat -c %s "$setup") bytes"

# The version record and the product name, as UTF-16 strings of the installer's resources.
for text in "ProductName" "VANTO" "ProductVersion" "$version" "FileVersion"; do
  grep -qaP "$(printf '%s' "$text" | sed 's/./&\\x00/g')" "$setup" || { echo "nsis: no \"$text\" in the version record"; exit 1; }
done

wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
prefix=$(mktemp -d /tmp/vanto-wine-setup.XXXXXX)
cleanup() {
  WINEPREFIX="$prefix" "$wineserver" -k >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT
# No Mono or Gecko: their installers would ask for downloads.
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
activator=$(sed -n 's/^VANTO_TOAST_ACTIVATOR_CLSID:INTERNAL=//p' "$build/CMakeCache.txt")
xvfb-run -a python3 tests/packaging/wine_installer.py "$setup" "$build/packaging/vanto.exe" \
  "$build/win32/vanto_win32_probe.exe" "$activator"
