#!/usr/bin/env bash
# The Linux shell end to end: its window, links to the default handler, the sign-in start, the bridge's
# per-frame decisions, the fallback page, the desktop API cases in WebKitGTK, closing, camera and microphone
# prompts (with the engine's mock capture devices), the unread badge on the session bus, and the window as a desktop
# app (menus, keys, spelling, size kept; under a window manager and a Wayland compositor). Under Xvfb with a private
# session bus, the network coming back in a network namespace of its own; a screenshot of the window is left in a
# temporary folder the stage names.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The X11 tools that drive and look at the window: xdotool, and xwininfo, xprop and xwd; xclip reads the clipboard;
# Xlib and XFixes for the suites' own small tools.
if ! command -v xdotool >/dev/null || ! command -v xwininfo >/dev/null || ! command -v xwd >/dev/null ||
   ! command -v xclip >/dev/null ||
   [[ ! -f /usr/include/X11/extensions/Xfixes.h ]]; then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends xdotool x11-utils x11-apps xclip \
    libx11-dev libxfixes-dev
fi
for tool in xvfb-run dbus-run-session xdotool xwininfo xprop xwd xclip node openbox weston unshare ip; do
  command -v "$tool" >/dev/null || { echo "40-gtk-e2e: $tool is missing (see tools/debian-packages.txt)"; exit 1; }
done

build=build-gtk-e2e
# Without the engine's inspector, as a release build has it, so that the cases see its keys do nothing.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTO_PLATFORM=gtk -DVANTO_BUILD_TESTS=OFF -DVANTO_WERROR=ON \
  -DVANTO_DEVELOPER_TOOLS=OFF \
  -DVANTO_SERVICE_ORIGIN=https://localhost:48443 -DVANTO_TRUSTED_CERT="$PWD/tests/certs/localhost.pem" \
  -DVANTO_TRUSTED_CERT_OTHER_HOSTS=127.0.0.1 -DVANTO_MOCK_CAPTURE_DEVICES=ON
cmake --build "$build" --target vanto
# The same shell with the engine's inspector, as a Debug build for the service's developers has it: the positive
# control of the case that sees no inspector in the build above.
developer_build=build-gtk-devtools
cmake -S . -B "$developer_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTO_PLATFORM=gtk -DVANTO_BUILD_TESTS=OFF \
  -DVANTO_WERROR=ON -DVANTO_DEVELOPER_TOOLS=ON \
  -DVANTO_SERVICE_ORIGIN=https://localhost:48443 -DVANTO_TRUSTED_CERT="$PWD/tests/certs/localhost.pem" \
  -DVANTO_TRUSTED_CERT_OTHER_HOSTS=127.0.0.1 -DVANTO_MOCK_CAPTURE_DEVICES=ON
cmake --build "$developer_build" --target vanto

export VANTO_EXECUTABLE="$PWD/$build/src/vanto"
# The small X11 tools the suites drop files and read the cursor with.
mkdir -p "$build/e2e-tools"
cc -O2 -Wall -Wextra -Werror -o "$build/e2e-tools/vanto-xdnd-drop" tests/e2e/tools/xdnd_drop.c -lX11
cc -O2 -Wall -Wextra -Werror -o "$build/e2e-tools/vanto-cursor-name" tests/e2e/tools/cursor_name.c -lXfixes -lX11
export VANTO_XDND_DROP="$PWD/$build/e2e-tools/vanto-xdnd-drop"
export VANTO_CURSOR_NAME="$PWD/$build/e2e-tools/vanto-cursor-name"
source tools/e2e-stage.bash 40-gtk-e2e
status=0
e2e_suites 128 xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- node --test --test-concurrency=1 \
  --test-reporter=tap tests/e2e/shell.test.mjs tests/e2e/hostile.test.mjs tests/e2e/capabilities.test.mjs \
  tests/e2e/desktop.test.mjs tests/e2e/window_manager.test.mjs tests/e2e/service_use.test.mjs \
  tests/e2e/demo_service.test.mjs || status=1

# The network coming back (GIO's network monitor), in a network namespace of the suite's own: only the loopback
# device, and no default route until the suite adds one. Its own display; no session bus is needed there.
namespace=(unshare -n)
[[ $(id -u) -eq 0 ]] || namespace=(unshare -rn)
e2e_suites 1 env VANTO_NETWORK_NAMESPACE=1 "${namespace[@]}" -- sh -c 'ip link set lo up &&
  exec xvfb-run -a -s "-screen 0 1600x1000x24" node --test --test-reporter=tap tests/e2e/network.test.mjs' || status=1

# The inspector case on the build with developer tools must fail, and for the inspector it sees.
echo "40-gtk-e2e: the inspector case on a build with developer tools (it must fail)"
control="$VANTO_ARTIFACTS/developer-tools.tap"
if VANTO_EXECUTABLE="$PWD/$developer_build/src/vanto" xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  node --test --test-reporter=tap --test-name-pattern='no inspector opens' tests/e2e/desktop.test.mjs >"$control" 2>&1; then
  echo "40-gtk-e2e: the inspector case passed on a build with developer tools" >&2
  status=1
elif ! grep -E -q 'an inspector opened|opened a window' "$control"; then
  echo "40-gtk-e2e: the inspector case failed on a build with developer tools, but not for an inspector:" >&2
  cat "$control" >&2
  status=1
else
  grep -E -m 1 'an inspector opened|opened a window' "$control"
fi
exit $status
