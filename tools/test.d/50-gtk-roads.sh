#!/usr/bin/env bash
# The roads from outside into the running Linux shell (sign-in through the
# link scheme, notification clicks, second launches, the scheme registration,
# many handovers), under Xvfb and a private session bus.
set -euo pipefail
cd "$(dirname "$0")/../.."

# xclock (x11-apps) covers the window for the notification click to bring it forward; xwininfo reads the stacking.
for tool in xvfb-run dbus-run-session xdotool xwininfo xclock node gdb; do
  command -v "$tool" >/dev/null || { echo "50-gtk-roads: $tool is missing (see tools/debian-packages.txt)"; exit 1; }
done

build=build-gtk-e2e
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTO_PLATFORM=gtk -DVANTO_BUILD_TESTS=OFF -DVANTO_WERROR=ON \
  -DVANTO_SERVICE_ORIGIN=https://localhost:48443 -DVANTO_TRUSTED_CERT="$PWD/tests/certs/localhost.pem" \
  -DVANTO_TRUSTED_CERT_OTHER_HOSTS=127.0.0.1
cmake --build "$build" --target vanto
mkdir -p "$build/e2e-tools"
# shellcheck disable=SC2046
cc -O2 -Wall -Wextra -Werror -o "$build/e2e-tools/vanto-notify-server" tests/e2e/tools/notify_server.c \
  $(pkg-config --cflags --libs gio-unix-2.0)

export VANTO_EXECUTABLE="$PWD/$build/src/vanto"
export VANTO_NOTIFY_SERVER="$PWD/$build/e2e-tools/vanto-notify-server"
source tools/e2e-stage.bash 50-gtk-roads
e2e_suites 21 xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- node --test --test-concurrency=1 \
  --test-reporter=tap tests/e2e/roads.test.mjs
