#!/usr/bin/env bash
# The fuzz targets (libFuzzer, ASan, UBSan), built with Clang, each run from
# its seed corpus for a fixed number of inputs with a fixed seed, so that the
# stage does the same work on every machine. A long campaign is the same
# command with a larger -runs (see tests/fuzz/README.md).
set -euo pipefail
cd "$(dirname "$0")/../.."
RUNS=${VANTO_FUZZ_RUNS:-20000}
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTO_BUILD_FUZZERS=ON -DVANTO_BUILD_TESTS=OFF -DVANTO_PLATFORM=none -DVANTO_WERROR=ON
cmake --build build-fuzz
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()
for corpus in tests/fuzz/corpus/*/; do
  name=$(basename "$corpus")
  # New inputs go to a scratch folder, never into the committed seeds.
  rm -rf "build-fuzz/found/$name" && mkdir -p "build-fuzz/found/$name" build-fuzz/artifacts
  # The targets that drive a whole shell keep it across runs on purpose, so a
  # run that allocates more than it frees is no leak there; their leaks are
  # LeakSanitizer's at the end of the process, as in the sanitizer stage.
  per_input_leaks=1
  case "$name" in sign_in | commands | open_link) per_input_leaks=0 ;; esac
  echo "== fuzz $name: $RUNS runs"
  if ! build-fuzz/tests/fuzz/vanto_fuzz_"$name" -runs="$RUNS" -seed=1 -timeout=25 -rss_limit_mb=2048 \
      -detect_leaks="$per_input_leaks" -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$name-" \
      "build-fuzz/found/$name" "$corpus" > "build-fuzz/fuzz-$name.log" 2>&1; then
    tail -n 60 "build-fuzz/fuzz-$name.log"
    failed+=("$name")
  fi
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "build-fuzz/fuzz-$name.log" | tr '\n' ' '
  echo
done
((${#failed[@]} == 0)) || { echo "fuzz targets that failed: ${failed[*]}"; exit 1; }
