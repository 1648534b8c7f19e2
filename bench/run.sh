#!/usr/bin/env bash
# The start-up, handover, page-call soak and burst benchmarks (not tests: nothing here passes or fails on a figure).
#   bash bench/run.sh [startup|handover|timeline|timeline-minimal|soak|burst|all] [rounds]
# Builds the shell in Release for the benchmarks' own service (https://localhost:48450,
# trusting tests/certs/localhost.pem), the minimal WebKitGTK program and the exec timer,
# then runs under Xvfb and a private session bus.
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
rounds=${2:-9}

build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTO_PLATFORM=gtk -DVANTO_BUILD_TESTS=OFF \
  -DVANTO_SERVICE_ORIGIN=https://localhost:48450 -DVANTO_TRUSTED_CERT="$PWD/tests/certs/localhost.pem" >/dev/null
cmake --build "$build" --target vanto
mkdir -p "$build/bench-tools"
# shellcheck disable=SC2046
cc -O2 -Wall -Wextra -o "$build/bench-tools/vanto_minimal_webkit" bench/minimal_webkit.c $(pkg-config --cflags --libs gtk4 webkitgtk-6.0)
cc -O2 -Wall -Wextra -o "$build/bench-tools/vanto_exec_timer" bench/exec_timer.c
# Beside the module, so that it finds it as `vanto` does.
cc -O2 -Wall -Wextra -o "$build/src/vanto-one-executable" bench/direct_entry.c "$build/src/vanto-window.so" \
  -Wl,-rpath,'$ORIGIN'

export VANTO_BENCH_SHELL="$PWD/$build/src/vanto"
export VANTO_BENCH_MINIMAL="$PWD/$build/bench-tools/vanto_minimal_webkit"
export VANTO_BENCH_TIMER="$PWD/$build/bench-tools/vanto_exec_timer"
export VANTO_BENCH_DIRECT="$PWD/$build/src/vanto-one-executable"
scripts=()
[[ $what == startup || $what == all ]] && scripts+=("node bench/startup.mjs $rounds")
[[ $what == handover || $what == all ]] && scripts+=("node bench/handover.mjs")
[[ $what == timeline || $what == all ]] && scripts+=("node bench/timeline.mjs")
[[ $what == timeline-minimal || $what == all ]] && scripts+=("node bench/timeline.mjs minimal")
[[ $what == soak || $what == all ]] && scripts+=("node bench/soak.mjs")
[[ $what == burst || $what == all ]] && scripts+=("node bench/burst.mjs ${VANTO_BURST_CALLS:-100000}")
for script in "${scripts[@]}"; do
  xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- $script
done
