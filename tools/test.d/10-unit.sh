#!/usr/bin/env bash
# Builds the shell and the unit tests, then runs them with CTest.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTO_BUILD_BENCH=ON
cmake --build build
ctest --test-dir build --output-on-failure --timeout 300
