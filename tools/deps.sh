#!/usr/bin/env bash
# Installs the Debian packages of tools/debian-packages.txt that are missing.
# Quick when everything is there: apt is only asked when a package is absent.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t wanted < <(grep -v -e '^#' -e '^[[:space:]]*$' tools/debian-packages.txt)
missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs npm); fi

if ((${#missing[@]})); then
  echo "deps: installing ${missing[*]}"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "deps: all ${#wanted[@]} Debian packages present"
fi

# The Windows build fetches the WebView2 SDK from NuGet with the .NET SDK,
# which Debian does not package: say so here, before the Windows stage fails.
if ! command -v dotnet >/dev/null 2>&1; then
  echo "deps: dotnet is missing: the Windows build needs the .NET SDK to fetch the WebView2 SDK" \
    "from NuGet; install it (https://learn.microsoft.com/dotnet/core/install/linux-debian) and put dotnet on the PATH"
fi
