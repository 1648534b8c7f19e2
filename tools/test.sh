#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test stage.
# Each stage is a script in tools/test.d, run in name order; all stages run,
# and the command fails if any of them failed.
set -uo pipefail
cd "$(dirname "$0")/.."

started=$SECONDS
bash tools/deps.sh || { echo "tests: installing dependencies failed"; exit 1; }
echo "==== dependencies ready in $((SECONDS - started)) s"

passed=0
failed=0
failed_names=()
for stage in tools/test.d/*.sh; do
  name=$(basename "$stage" .sh)
  echo "==== stage $name"
  started=$SECONDS
  if bash "$stage"; then
    passed=$((passed + 1))
    echo "==== stage $name passed in $((SECONDS - started)) s"
  else
    failed=$((failed + 1))
    failed_names+=("$name")
    echo "==== stage $name FAILED after $((SECONDS - started)) s"
  fi
done
((failed == 0)) || echo "failed stages: ${failed_names[*]}"
echo "all stages took $SECONDS s"
echo "stages: $passed passed, $failed failed"
((failed == 0))
