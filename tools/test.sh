#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test stage.
# Each stage is a script in tools/test.d, run in name order; all stages run,
# and the command fails if any of them failed.
set -uo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh || { echo "tests: installing dependencies failed"; exit 1; }

passed=0
failed=0
failed_names=()
for stage in tools/test.d/*.sh; do
  name=$(basename "$stage" .sh)
  echo "==== stage $name"
  if bash "$stage"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failed_names+=("$name")
  fi
done
((failed == 0)) || echo "failed stages: ${failed_names[*]}"
echo "stages: $passed passed, $failed failed"
((failed == 0))
