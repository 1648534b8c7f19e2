#!/usr/bin/env bash
# Builds the shell and the unit tests, then runs them with CTest.
set -euo pipefail
cd "$(dirname "$0")/../.."
# The folders of src/ include one another downwards only.
python3 tools/check_includes.py
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTO_BUILD_BENCH=ON -DVANTO_WERROR=ON
cmake --build build
ctest --test-dir build --output-on-failure --timeout 300

# The README's Release build, exactly as a builder types it (no warnings as
# errors there): it must keep building with the compiler's -O3 diagnostics.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTO_PLATFORM=gtk -DVANTO_SERVICE_ORIGIN=https://vanto.app
cmake --build build-release --target vanto
