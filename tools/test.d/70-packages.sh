#!/usr/bin/env bash
# The installers: the Debian package (built, inspected, linted, installed with dpkg, started under Xvfb,
# removed) and the Windows installer (built with makensis, installed and removed under Wine). The Debian
# part takes the end-to-end lock itself around the part that binds the demo service's ports, so this
# stage runs without an outer flock.
set -uo pipefail
cd "$(dirname "$0")/../.."

for tool in lintian appstreamcli desktop-file-validate dpkg-shlibdeps makensis xvfb-run dbus-run-session xdotool \
  gio node python3; do
  command -v "$tool" >/dev/null || { echo "70-packages: $tool is missing (see tools/debian-packages.txt)"; exit 1; }
done
failed=0
bash tests/packaging/deb.sh || failed=1
bash tests/packaging/nsis.sh || failed=1
exit $failed
