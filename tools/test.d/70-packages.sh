#!/usr/bin/env bash
# The installers. The Windows installer: built with makensis, installed, upgraded and removed silently
# under Wine. (tests/packaging/deb.sh does the same for the Debian package with dpkg under Xvfb; it takes
# the end-to-end lock itself.)
set -euo pipefail
cd "$(dirname "$0")/../.."

for tool in makensis xvfb-run xdotool python3; do
  command -v "$tool" >/dev/null || { echo "70-packages: $tool is missing (see tools/debian-packages.txt)"; exit 1; }
done
bash tests/packaging/nsis.sh
