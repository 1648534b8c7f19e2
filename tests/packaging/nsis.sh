#!/usr/bin/env bash
# The Windows installer: builds VANTO-<version>-setup-x64.exe and a setup of the version before it in the
# Windows build (build-win, as the Windows stage configures it) and runs tests/packaging/wine_installer.py against it in a fresh Wine
# prefix on a headless X server.
set -euo pipefail
cd "$(dirname "$0")/../.."

version=$(sed -n 's/^project(vanto VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
build=build-win
setup="$build/packages/VANTO-$version-setup-x64.exe"
# configure [signing settings...]: the Windows build as its stage makes it, unsigned unless told.
configure() {
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=tools/mingw-w64-x86_64.cmake \
    -DVANTO_PLATFORM=win32 -DCMAKE_BUILD_TYPE=MinSizeRel -DVANTO_WERROR=ON \
    -DVANTO_SIGN_PKCS12= -DVANTO_SIGN_PASSWORD_FILE= -DVANTO_SIGN_TIMESTAMP_URL= "$@" >/dev/null
}
signed_files=("$build/packaging/vanto.exe" "$build/packaging/uninstall.exe" "$setup")
# Whether a file carries an Authenticode signature at all, trusted or not: osslsigncode's verify fails for an
# untrusted signature as it does for none, extract-signature only for none.
has_signature() {
  local signature
  signature=$(mktemp /tmp/vanto-signature.XXXXXX)
  rm -f "$signature"
  osslsigncode extract-signature -in "$1" -out "$signature" >/dev/null 2>&1
  local found=$?
  rm -f "$signature"
  return $found
}

# Unsigned, as a build without a certificate makes it.
configure
rm -f "$build/packaging/uninstall.exe"
cmake --build "$build" --target installer vanto_win32_probe >/dev/null
[[ -f $setup ]] || { echo "nsis: no $setup"; exit 1; }
echo "nsis: $setup is $(stat -c %s "$setup") bytes"
for file in "$build/packaging/vanto.exe" "$setup"; do
  if has_signature "$file"; then echo "nsis: $file is signed in an unsigned build"; exit 1; fi
done
[[ ! -e $build/packaging/uninstall.exe ]] || { echo "nsis: an unsigned build signed the uninstaller"; exit 1; }

# The finish page's picture: the product's icon, not the stock picture.
python3 tests/packaging/wizard_picture_check.py "$build/packaging/wizard.bmp" icons/128x128.png
grep -q "^!define MUI_WELCOMEFINISHPAGE_BITMAP \"$PWD/$build/packaging/wizard.bmp\"" "$build/packaging/vanto.nsi" \
  || { echo "nsis: the installer does not take the wizard picture"; exit 1; }

# Signed with a throw-away code-signing certificate from a throw-away authority.
keys=$(mktemp -d /tmp/vanto-signing.XXXXXX)
timestamps=
restore() {
  [[ -z $timestamps ]] || kill "$timestamps" 2>/dev/null || true
  configure >/dev/null 2>&1 || true
  rm -rf "$keys"
}
trap restore EXIT
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=VANTO throw-away authority" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
  -keyout "$keys/ca.key" -out "$keys/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=VANTO throw-away signer" \
  -keyout "$keys/signer.key" -out "$keys/signer.csr" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$keys/signer.ext"
openssl x509 -req -days 2 -in "$keys/signer.csr" -CA "$keys/ca.pem" -CAkey "$keys/ca.key" -CAcreateserial \
  -extfile "$keys/signer.ext" -out "$keys/signer.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=VANTO throw-away timestamps" \
  -keyout "$keys/tsa.key" -out "$keys/tsa.csr" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n' >"$keys/tsa.ext"
openssl x509 -req -days 2 -in "$keys/tsa.csr" -CA "$keys/ca.pem" -CAkey "$keys/ca.key" -CAcreateserial \
  -extfile "$keys/tsa.ext" -out "$keys/tsa.pem" 2>/dev/null
head -c 18 /dev/urandom | base64 >"$keys/password"
openssl pkcs12 -export -inkey "$keys/signer.key" -in "$keys/signer.pem" -certfile "$keys/ca.pem" \
  -passout "file:$keys/password" -out "$keys/signer.p12"
signing=(-DVANTO_SIGN_PKCS12="$keys/signer.p12" -DVANTO_SIGN_PASSWORD_FILE="$keys/password")

# A timestamp server is asked when one is set: here one that cannot be reached, so the build fails naming it.
configure "${signing[@]}" -DVANTO_SIGN_TIMESTAMP_URL=http://127.0.0.1:9/vanto-timestamp
if log=$(cmake --build "$build" --target installer 2>&1); then
  echo "nsis: a build with an unreachable timestamp server succeeded"; exit 1
fi
grep -q "127.0.0.1:9/vanto-timestamp" <<<"$log" || { echo "nsis: the timestamp server was not asked:"; echo "$log"; exit 1; }

# Timestamped by a throw-away RFC 3161 server on this machine: each file's signature carries its stamp.
python3 tests/packaging/timestamp_server.py "$keys" >"$keys/url" &
timestamps=$!
for _ in $(seq 50); do [[ -s $keys/url ]] && break; sleep 0.1; done
configure "${signing[@]}" -DVANTO_SIGN_TIMESTAMP_URL="$(cat "$keys/url")"
cmake --build "$build" --target installer >/dev/null
for file in "${signed_files[@]}"; do
  report=$(osslsigncode verify -CAfile "$keys/ca.pem" -TSA-CAfile "$keys/ca.pem" -in "$file" 2>&1) \
    || { echo "nsis: $file does not verify:"; echo "$report"; exit 1; }
  grep -q "Timestamp Server Signature verification: ok" <<<"$report" && grep -q "VANTO throw-away timestamps" <<<"$report" \
    || { echo "nsis: $file carries no timestamp of the server:"; echo "$report"; exit 1; }
  echo "nsis: $(basename "$file") is signed with a timestamp"
done
[[ $(grep -c '^application/timestamp-query$' "$keys/queries") == 3 ]] \
  || { echo "nsis: the timestamp server was not asked once per file"; exit 1; }
kill "$timestamps"
timestamps=

# Signed without a timestamp, and installed under Wine below, as an upgrade from a setup of the version
# before, made from the same script and the same build.
configure "${signing[@]}"
cmake --build "$build" --target installer installer_previous >/dev/null
previous=$(ls "$build"/packaging/previous/VANTO-*-setup-x64.exe)
[[ $(wc -l <<<"$previous") == 1 && $previous != *"-$version-"* ]] || { echo "nsis: no single previous setup: $previous"; exit 1; }
for file in "${signed_files[@]}"; do
  [[ -f $file ]] || { echo "nsis: no $file"; exit 1; }
  report=$(osslsigncode verify -CAfile "$keys/ca.pem" -in "$file" 2>&1) \
    || { echo "nsis: $file does not verify:"; echo "$report"; exit 1; }
  grep -q "VANTO throw-away signer" <<<"$report" || { echo "nsis: $file is not signed by the signer:"; echo "$report"; exit 1; }
  grep -q "Timestamp is not available" <<<"$report" || { echo "nsis: $file has a timestamp it was not given"; exit 1; }
  # The check the unsigned build passes above answers otherwise here.
  has_signature "$file" || { echo "nsis: the signature check finds none in the signed $file"; exit 1; }
  echo "nsis: $(basename "$file") is signed and verifies"
done

# The version record and the product name, read from the installer's version resource.
record=$(python3 tests/packaging/version_record.py "$setup") || { echo "nsis: $setup has no version record"; exit 1; }
for entry in "ProductName=VANTO" "ProductVersion=$version" "FileVersion=$version" "fixed ProductVersion=$version.0" \
  "fixed FileVersion=$version.0"; do
  grep -qxF "$entry" <<<"$record" || { echo "nsis: no $entry in the version record:"; echo "$record"; exit 1; }
done
echo "nsis: the version record names VANTO $version"

wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
prefix=$(mktemp -d /tmp/vanto-wine-setup.XXXXXX)
cleanup() {
  WINEPREFIX="$prefix" "$wineserver" -k >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap 'cleanup; restore' EXIT
# No Mono or Gecko: their installers would ask for downloads.
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
activator=$(sed -n 's/^VANTO_TOAST_ACTIVATOR_CLSID:INTERNAL=//p' "$build/CMakeCache.txt")
xvfb-run -a python3 tests/packaging/wine_installer.py "$setup" "$build/packaging/vanto.exe" \
  "$build/win32/vanto_win32_probe.exe" "$activator" "$previous" "$build/win32/vanto.exe"
