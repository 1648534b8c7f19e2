#!/usr/bin/env bash
# The installers. The Windows installer: built with makensis, installed, upgraded and removed silently
# under Wine, and updated by the shell's own updater from an HTTPS server on 127.0.0.1, under Wine
# (tests/packaging/updater.sh). The Debian package: built with CPack, inspected, installed with dpkg, started under Xvfb
# against the demo service, reached through a vanto: link, and removed (tests/packaging/deb.sh takes the
# end-to-end lock itself while the installed shell runs).
set -euo pipefail
cd "$(dirname "$0")/../.."

for tool in makensis xvfb-run xdotool python3 dpkg-deb lintian appstreamcli desktop-file-validate apt-ftparchive gpg openssl; do
  command -v "$tool" >/dev/null || { echo "70-packages: $tool is missing (see tools/debian-packages.txt)"; exit 1; }
done
bash tests/packaging/nsis.sh
bash tests/packaging/updater.sh
bash tests/packaging/deb.sh
