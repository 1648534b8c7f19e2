#!/usr/bin/env bash
# The Windows build: cross-compiles vanto.exe, the unit tests and the Win32
# test programs with mingw-w64, then runs the tests under Wine on a headless
# X server, in a throw-away Wine prefix.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build-win
if ! command -v dotnet >/dev/null 2>&1; then
  echo "windows: dotnet is missing: the build fetches the WebView2 SDK from NuGet with the .NET SDK" >&2
  exit 1
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=tools/mingw-w64-x86_64.cmake \
  -DVANTO_PLATFORM=win32 -DCMAKE_BUILD_TYPE=MinSizeRel -DVANTO_WERROR=ON
cmake --build "$build" -j "$(nproc)" --target vanto vanto_tests vanto_win32_tests vanto_win32_probe \
  vanto_planted_prng_system32 vanto_planted_prng_beside vanto_planted_icu_system32 vanto_planted_icu_beside

bin="$build/win32"
stripped=$(mktemp /tmp/vanto-stripped.XXXXXX.exe)
x86_64-w64-mingw32-strip -o "$stripped" "$bin/vanto.exe"
stripped_size=$(stat -c %s "$stripped")
echo "windows: vanto.exe is $(stat -c %s "$bin/vanto.exe") bytes, $stripped_size stripped"
rm -f "$stripped"
# One file that runs by itself, WebView2 loader included, under a megabyte.
if ((stripped_size >= 1048576)); then
  echo "windows: the stripped vanto.exe has grown past 1 MiB" >&2
  exit 1
fi

# The executable a release with keys and a certificate ships: the updater in it (its HTTPS download,
# rollback, Ed25519 check and the Authenticode step), keys and certificate thrown away here. The shell
# alone keeps to its megabyte (above); what the updater adds is bounded on its own (about 137 KiB
# today): room for its own growth, none for a library that starts bringing in code the check never calls.
updater_build=build-win-updater
updater_allowance=163840
keys=$(mktemp -d /tmp/vanto-size-keys.XXXXXX)
minisign -G -W -p "$keys/release.pub" -s "$keys/release.key" >/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=VANTO throw-away signer" \
  -keyout "$keys/signer.key" -out "$keys/signer.pem" 2>/dev/null
head -c 18 /dev/urandom | base64 >"$keys/password"
openssl pkcs12 -export -inkey "$keys/signer.key" -in "$keys/signer.pem" -passout "file:$keys/password" \
  -out "$keys/signer.p12"
cmake -S . -B "$updater_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=tools/mingw-w64-x86_64.cmake \
  -DVANTO_PLATFORM=win32 -DCMAKE_BUILD_TYPE=MinSizeRel -DVANTO_WERROR=ON -DVANTO_BUILD_TESTS=OFF \
  -DVANTO_UPDATER=ON "-DVANTO_UPDATE_PUBLIC_KEYS=$(sed -n 2p "$keys/release.pub")" \
  -DVANTO_SIGN_PKCS12="$keys/signer.p12" -DVANTO_SIGN_PASSWORD_FILE="$keys/password" \
  "-DVANTO_UPDATE_PUBLISHERS=VANTO throw-away signer" >/dev/null
cmake --build "$updater_build" -j "$(nproc)" --target vanto
# Only the executable is built (signing is the installer target's): the keys can go.
rm -rf "$keys"
x86_64-w64-mingw32-strip -o "$stripped" "$updater_build/win32/vanto.exe"
updater_size=$(stat -c %s "$stripped")
rm -f "$stripped"
echo "windows: vanto.exe with the updater is $updater_size bytes stripped, $((updater_size - stripped_size)) more than without"
if ((updater_size - stripped_size >= updater_allowance)); then
  echo "windows: the updater adds $updater_allowance bytes or more to the stripped vanto.exe" >&2
  exit 1
fi

# Debian's wine package puts "wine" on the PATH; wine64 alone has the loader.
wine=$(command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
prefix=$(mktemp -d /tmp/vanto-wine.XXXXXX)
cleanup() {
  WINEPREFIX="$prefix" "$wineserver" -k >/dev/null 2>&1 || true
  rm -rf "$prefix" "$bin/bcryptprimitives.dll"
}
trap cleanup EXIT

# No Mono or Gecko: nothing here needs .NET or the built-in browser, and
# their installers would ask for downloads.
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
export VANTO_WINE="$wine" VANTO_WINESERVER="$wineserver" VANTO_WIN32_BIN="$bin"

# A screen large enough for the main window at a display scale of 2.0.
xvfb-run -a -s '-screen 0 3200x2400x24' bash -s <<'INNER'
set -uo pipefail
"$VANTO_WINE" wineboot --init >/dev/null 2>&1
"$VANTO_WINESERVER" -w
failed=0

# The start-up tests that end child processes (gtest death tests) run on Linux
# in the unit and sanitizer stages; under Wine gtest's child-process machinery
# has taken the whole test binary down with it. Windows' own fatal path and
# exit statuses are covered by the Win32 tests (FailFast, HandoverSender).
in_process_only='ProcessEnd.*'
# The URL conformance cases count here too: where IdnToAscii answers instead
# of ICU (Wine), the tests name the inputs it is known to answer differently.
echo "---- unit tests (vanto_tests.exe)"
"$VANTO_WINE" "$VANTO_WIN32_BIN/../tests/vanto_tests.exe" --gtest_filter="-$in_process_only" || failed=1

# Started where no window can be made, vanto.exe says which step failed and
# how, never an error of no error.
echo "---- vanto.exe with no display"
no_display=$(env -u DISPLAY "$VANTO_WINE" "$VANTO_WIN32_BIN/vanto.exe" 2>&1)
no_display_status=$?
echo "$no_display"
if ((no_display_status == 0)) || [[ $no_display != *"cannot create the single-instance window: CreateWindowExW "* ||
  $no_display == *"os error 0"* ]]; then
  echo "vanto.exe with no display: status $no_display_status, no honest report" >&2
  failed=1
fi

echo "---- Win32 tests (vanto_win32_tests.exe)"
"$VANTO_WINE" "$VANTO_WIN32_BIN/vanto_win32_tests.exe" || failed=1

# Wine has no bcryptprimitives.dll: plant one in System32 and a decoy beside
# the tests, and see that the random source takes the first.
echo "---- Win32 tests with ProcessPrng stand-ins"
cp "$VANTO_WIN32_BIN/planted-system32/bcryptprimitives.dll" "$WINEPREFIX/drive_c/windows/system32/"
cp "$VANTO_WIN32_BIN/planted-beside/bcryptprimitives.dll" "$VANTO_WIN32_BIN/"
VANTO_PLANTED_PROCESS_PRNG=1 "$VANTO_WINE" "$VANTO_WIN32_BIN/vanto_win32_tests.exe" \
  --gtest_filter='RandomSource.*' || failed=1
rm -f "$WINEPREFIX/drive_c/windows/system32/bcryptprimitives.dll" "$VANTO_WIN32_BIN/bcryptprimitives.dll"

# Domain to ASCII: ICU from System32's icu.dll where Windows has it (Wine has
# none), IdnToAscii otherwise. Which one answers as the system is, then with a
# stand-in icu.dll planted in System32 and a decoy beside the tests.
echo "---- domain to ASCII: which implementation answers"
# All of the test's output is shown, a failure's messages with it; the line naming the implementation must be there.
which_answers=$("$VANTO_WINE" "$VANTO_WIN32_BIN/vanto_win32_tests.exe" \
  --gtest_filter='Uts46ToAscii.SaysWhichImplementationAnswers' 2>&1) || failed=1
echo "$which_answers"
grep -q 'answered by' <<<"$which_answers" || { echo "domain to ASCII: no line names the implementation" >&2; failed=1; }
echo "---- domain to ASCII with icu.dll stand-ins"
cp "$VANTO_WIN32_BIN/planted-icu-system32/icu.dll" "$WINEPREFIX/drive_c/windows/system32/"
cp "$VANTO_WIN32_BIN/planted-icu-beside/icu.dll" "$VANTO_WIN32_BIN/"
VANTO_PLANTED_ICU=1 "$VANTO_WINE" "$VANTO_WIN32_BIN/vanto_win32_tests.exe" --gtest_filter='Uts46ToAscii.*' || failed=1
rm -f "$WINEPREFIX/drive_c/windows/system32/icu.dll" "$VANTO_WIN32_BIN/icu.dll"

# The window and its web view at a display scale of 2.0: Wine gives a process
# that asks for per-monitor awareness the desktop's LogPixels as its scale.
echo "---- window tests at a display scale of 2.0 (192 dpi)"
desktop='HKCU\Control Panel\Desktop'
"$VANTO_WINE" reg add "$desktop" /v LogPixels /t REG_DWORD /d 192 /f >/dev/null 2>&1 || failed=1
"$VANTO_WINESERVER" -w
VANTO_EXPECT_DPI=192 "$VANTO_WINE" "$VANTO_WIN32_BIN/vanto_win32_tests.exe" \
  --gtest_filter='MainWindow.*:WebViewShell.*' || failed=1
"$VANTO_WINE" reg delete "$desktop" /v LogPixels /f >/dev/null 2>&1 || true
"$VANTO_WINESERVER" -w

"$VANTO_WINESERVER" -k >/dev/null 2>&1 || true
exit $failed
INNER
