#!/usr/bin/env bash
# The Windows updater end to end under Wine: the Windows build (build-win) made with the updater, throw-away
# minisign keys, a throw-away authority and server certificate for 127.0.0.1, setups of 0.1.3 and 0.1.4, and
# tests/packaging/wine_updater.py against tests/packaging/update_server.py. The build's settings are put back
# as the Windows stage makes them at the end.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build-win
port=48497
work=$(mktemp -d /tmp/vanto-updater.XXXXXX)
server=
configure() {
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=tools/mingw-w64-x86_64.cmake \
    -DVANTO_PLATFORM=win32 -DCMAKE_BUILD_TYPE=MinSizeRel -DVANTO_WERROR=ON \
    -DVANTO_SIGN_PKCS12= -DVANTO_SIGN_PASSWORD_FILE= -DVANTO_SIGN_TIMESTAMP_URL= "$@" >/dev/null
}
wine=$(command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
prefix=$(mktemp -d /tmp/vanto-wine-updater.XXXXXX)
cleanup() {
  [[ -z $server ]] || kill "$server" 2>/dev/null || true
  WINEPREFIX="$prefix" "$wineserver" -k >/dev/null 2>&1 || true
  configure -DVANTO_UPDATER=OFF -DVANTO_UPDATE_PUBLIC_KEYS= -DVANTO_UPDATE_MANIFEST_URL= \
    -DVANTO_UPDATE_DOWNLOAD_HOSTS= -DVANTO_UPDATE_PUBLISHERS= -DVANTO_VERSION= >/dev/null 2>&1 || true
  rm -rf "$work" "$prefix"
}
trap cleanup EXIT

# Keys and certificates for this run only.
minisign -G -W -p "$work/release.pub" -s "$work/release.key" >/dev/null
minisign -G -W -p "$work/other.pub" -s "$work/other.key" >/dev/null
mkdir -p "$work/server/files"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=VANTO throw-away update authority" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
  -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
openssl x509 -in "$work/ca.pem" -outform DER -out "$work/ca.der"
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$work/server/server.key" \
  -out "$work/server.csr" 2>/dev/null
# Wine's WinHTTP matches the host against the DNS names only, so the address is one of those too.
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:127.0.0.1\n' \
  >"$work/server.ext"
openssl x509 -req -days 2 -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
  -extfile "$work/server.ext" -out "$work/server/server.pem" 2>/dev/null

updater=(-DVANTO_UPDATER=ON "-DVANTO_UPDATE_PUBLIC_KEYS=$(sed -n 2p "$work/release.pub")"
  "-DVANTO_UPDATE_MANIFEST_URL=https://127.0.0.1:$port/desktop/update/windows-x64/stable.json"
  -DVANTO_UPDATE_DOWNLOAD_HOSTS=127.0.0.1)
echo "updater: building the setup of 0.1.4"
configure "${updater[@]}" -DVANTO_VERSION=0.1.4
cmake --build "$build" --target installer >/dev/null
cp "$build/packages/VANTO-0.1.4-setup-x64.exe" "$build/packaging/vanto.exe" "$work/"
mv "$work/vanto.exe" "$work/vanto-0.1.4.exe"
echo "updater: building the setup of 0.1.3 and the update probe"
configure "${updater[@]}" -DVANTO_VERSION=
cmake --build "$build" --target installer vanto_update_probe >/dev/null
cp "$build/packages/VANTO-0.1.3-setup-x64.exe" "$work/"

python3 tests/packaging/update_server.py "$work/server" "$port" >"$work/url" 2>"$work/server.log" &
server=$!
for _ in $(seq 50); do [[ -s $work/url ]] && break; sleep 0.1; done
[[ -s $work/url ]] || { echo "updater: the update server did not start:"; cat "$work/server.log"; exit 1; }

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
xvfb-run -a python3 tests/packaging/wine_updater.py "$work" "$port" "$build/win32/vanto_update_probe.exe" \
  "$work/VANTO-0.1.3-setup-x64.exe" "$work/VANTO-0.1.4-setup-x64.exe" "$work/vanto-0.1.4.exe"

# A signed build's Authenticode step, on installers signed here: the probe of a signed build with the updater
# checks each as the updater checks a download once its SHA-256 matches. The signers are code-signing
# certificates of the throw-away authority the prefix trusts (wine_updater.py's first step). Wine's
# WinVerifyTrust finds a missing signature and a digest that does not match, but takes a signature whatever
# its chain: a self-signed certificate, one of an authority nobody trusts, one without the code-signing use
# all pass it, so the refusal of those (CERT_E_UNTRUSTEDROOT, CERT_E_WRONG_USAGE) is Windows' own alone.
echo "updater: building the update probe of a signed build"
code_signer() {  # <file stem> <subject name>
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$work/$1.ext"
  openssl req -newkey rsa:2048 -nodes -subj "/CN=$2" -keyout "$work/$1.key" -out "$work/$1.csr" 2>/dev/null
  openssl x509 -req -days 2 -in "$work/$1.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
    -extfile "$work/$1.ext" -out "$work/$1.pem" 2>/dev/null
  openssl pkcs12 -export -inkey "$work/$1.key" -in "$work/$1.pem" -certfile "$work/ca.pem" \
    -passout "file:$work/password" -out "$work/$1.p12"
}
head -c 18 /dev/urandom | base64 >"$work/password"
code_signer publisher "VANTO throw-away signer"
code_signer stranger "Another publisher"
configure "${updater[@]}" -DVANTO_VERSION= -DVANTO_SIGN_PKCS12="$work/publisher.p12" \
  -DVANTO_SIGN_PASSWORD_FILE="$work/password" "-DVANTO_UPDATE_PUBLISHERS=VANTO throw-away signer"
cmake --build "$build" --target vanto_update_probe >/dev/null
sign_as() {  # <signer> <out>
  osslsigncode sign -pkcs12 "$work/$1.p12" -readpass "$work/password" -h sha256 -n VANTO \
    -in "$work/VANTO-0.1.4-setup-x64.exe" -out "$work/$2" >/dev/null
}
sign_as publisher signed.exe
sign_as stranger stranger.exe
# One byte of the signed installer's body changed after signing: its signature no longer covers it.
cp "$work/signed.exe" "$work/tampered.exe"
printf '\x5a' | dd of="$work/tampered.exe" bs=1 seek=$(($(stat -c %s "$work/signed.exe") / 2)) conv=notrunc status=none
cmp -s "$work/signed.exe" "$work/tampered.exe" && { echo "updater: the tampered copy is unchanged"; exit 1; }
probe=$build/win32/vanto_update_probe.exe
failed=0
# Each refusal by its own step: a broken signature step must not pass because a later one refuses too.
for case in "signed.exe:taken" \
  "VANTO-0.1.3-setup-x64.exe:refused: the installer's signature does not verify" \
  "stranger.exe:refused: the installer is signed by Another publisher, not an accepted publisher" \
  "tampered.exe:refused: the installer's signature does not verify"; do
  file=${case%%:*} expected=${case#*:}
  windows_path="Z:${work//\//\\}\\$file"
  # To a file, never a pipe: Wine's helper processes would hold a pipe open for the prefix's lifetime.
  timeout 120 "$wine" "$probe" publisher "$windows_path" >"$work/said" 2>/dev/null || true
  said=$(tr -d '\r' <"$work/said")
  echo "     | $file: $said"
  if [[ $said == "publisher: $expected"* ]]; then echo "ok   $file: $expected"; else echo "FAIL $file: not $expected"; failed=1; fi
done
exit $failed
