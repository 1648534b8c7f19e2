#!/usr/bin/env bash
# Builds the shell for the local demo service (https://localhost:48443) in build-demo/, starts the
# service and opens the shell on it.
#   bash tools/run.sh              a window on this desktop; closing it ends the demo
#   bash tools/run.sh --headless   under Xvfb: leaves build-demo/screenshot.png of the window, then ends
set -euo pipefail
cd "$(dirname "$0")/.."

mode=window
case "${1:-}" in
  "") ;;
  --headless) mode=headless ;;
  *) echo "usage: bash tools/run.sh [--headless]" >&2; exit 2 ;;
esac

if [[ $mode == window && -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run: there is no display here (\$DISPLAY and \$WAYLAND_DISPLAY are unset), so no window can open."
  echo "run: 'bash tools/run.sh --headless' runs the shell under Xvfb instead and leaves a screenshot of its"
  echo "run: window in build-demo/screenshot.png."
  exit 1
fi

bash tools/deps.sh

build=build-demo
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTO_PLATFORM=gtk -DVANTO_BUILD_TESTS=OFF \
  -DVANTO_SERVICE_ORIGIN=https://localhost:48443 -DVANTO_TRUSTED_CERT="$PWD/tests/certs/localhost.pem"
cmake --build "$build" --target vanto

if [[ $mode == headless ]]; then
  # xdotool finds the window, xwininfo measures it and xwd takes the picture.
  if ! command -v xdotool >/dev/null || ! command -v xwininfo >/dev/null || ! command -v xwd >/dev/null; then
    sudo=""
    [[ $(id -u) -eq 0 ]] || sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends xdotool x11-utils x11-apps
  fi
  for tool in xvfb-run dbus-run-session xdotool xwininfo xwd; do
    command -v "$tool" >/dev/null || { echo "run: $tool is missing (see tools/debian-packages.txt)"; exit 1; }
  done
  xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
    node tools/demo-service/headless.mjs "$PWD/$build/src/vanto" "$PWD/$build/screenshot.png"
  exit 0
fi

node tools/demo-service/server.mjs &
service=$!
trap 'kill "$service" 2>/dev/null || true' EXIT
# The shell's first load must find the service listening.
for _ in $(seq 50); do
  (exec 3<>/dev/tcp/127.0.0.1/48443) 2>/dev/null && break
  kill -0 "$service" 2>/dev/null || { echo "run: the demo service did not start"; exit 1; }
  sleep 0.1
done
echo "run: the shell is open on https://localhost:48443/app; close its window to end the demo."
"$build/src/vanto"
