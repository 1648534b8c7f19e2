#!/usr/bin/env bash
# The unit tests again, under AddressSanitizer and UndefinedBehaviorSanitizer: the portable core's and the Linux
# services' (GIO, the user-interface queue and its threads, notifications, the single instance), the latter on a
# private session bus as in the unit stage.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTO_SANITIZE=ON -DVANTO_PLATFORM=gtk -DVANTO_WERROR=ON
# The window shell itself is exercised end to end; the tests are what runs here.
cmake --build build-asan --target vanto_tests vanto_gtk_tests
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --output-on-failure --timeout 600
# ctest runs what was registered: make sure the Linux services' tests were among what ran.
ctest --test-dir build-asan -N -R '^vanto_gtk_tests$' | grep -q 'Total Tests: 1' \
  || { echo "20-sanitize: the Linux services' tests are not registered" >&2; exit 1; }
