#!/usr/bin/env bash
# The Windows handover under Wine (a benchmark: nothing here passes or fails on a figure).
#   bash bench/handover_wine.sh [launches]
# Builds vanto.exe as the Windows stage does, starts it as the first instance in a throw-away Wine prefix
# (with no WebView2 runtime it waits at its missing-runtime dialog, its single-instance pipe already
# serving), then alternates second launches with a vanto://auth link and an empty Windows program, each
# timed exec -> exit from Linux. Wine's own process start dominates both, so the figure that says
# something is the ratio of the medians.
set -euo pipefail
cd "$(dirname "$0")/.."
launches=${1:-30}

build=build-win
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=tools/mingw-w64-x86_64.cmake \
  -DVANTO_PLATFORM=win32 -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
cmake --build "$build" --target vanto
mkdir -p "$build/bench-tools"
x86_64-w64-mingw32-gcc -O2 -o "$build/bench-tools/empty.exe" bench/empty_main.c
cc -O2 -Wall -Wextra -o "$build/bench-tools/vanto_exec_timer" bench/exec_timer.c

export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
WINEPREFIX=$(mktemp -d /tmp/vanto-bench-wine.XXXXXX)
export VANTO_BENCH_WINE=$(command -v wine || echo /usr/lib/wine/wine64)
export VANTO_BENCH_BUILD="$PWD/$build" VANTO_BENCH_LAUNCHES="$launches"
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT

xvfb-run -a -s '-screen 0 1600x1000x24' bash -s <<'INNER'
set -euo pipefail
"$VANTO_BENCH_WINE" wineboot --init >/dev/null 2>&1
wineserver -w
timer="$VANTO_BENCH_BUILD/bench-tools/vanto_exec_timer"
"$VANTO_BENCH_WINE" "$VANTO_BENCH_BUILD/win32/vanto.exe" >/dev/null 2>&1 &
first=$!
# The first instance claims its name at once; give Wine's start a generous moment.
sleep 10
kill -0 "$first" || { echo "the first instance did not stay up" >&2; exit 1; }
handover=()
empty=()
for ((i = 0; i < VANTO_BENCH_LAUNCHES; i++)); do
  read -r _ us status < <("$timer" "$VANTO_BENCH_WINE" "$VANTO_BENCH_BUILD/win32/vanto.exe" "vanto://auth?code=bench$(printf %015d "$i")")
  ((status == 0)) || { echo "second launch $i ended with status $status" >&2; exit 1; }
  handover+=("$us")
  read -r _ us status < <("$timer" "$VANTO_BENCH_WINE" "$VANTO_BENCH_BUILD/bench-tools/empty.exe")
  empty+=("$us")
done
kill -0 "$first" || { echo "the first instance ended during the launches" >&2; exit 1; }
stats() {  # label, values in µs
  local label=$1
  shift
  printf '%s\n' "$@" | sort -n | awk -v label="$label" '{ v[NR] = $1 / 1000 } END {
    printf "%-44s median %.1f ms (min %.1f, p25 %.1f, p75 %.1f, max %.1f) over %d\n", label,
      v[int((NR + 1) / 2)], v[1], v[int((NR + 3) / 4)], v[int((3 * NR + 3) / 4)], v[NR], NR }'
}
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo
echo "handover under Wine: second launches while the first instance runs"
stats "exec -> exit, vanto.exe with a link" "${handover[@]}"
stats "exec -> exit, an empty Windows program" "${empty[@]}"
awk -v a="$(median "${handover[@]}")" -v b="$(median "${empty[@]}")" \
  'BEGIN { printf "ratio of the medians: %.2f x the empty program\n", a / b }'
INNER
