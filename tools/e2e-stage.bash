# Sourced by the stages that run the Linux shell end to end, with the stage's name, just before the suites run.
# The shell under test is built for the demo service's fixed ports, so one end-to-end run at a time on this
# machine (the package stage takes the same lock); screenshots go to a temporary folder, not the checkout; and a
# suite whose environment is missing fails the stage instead of skipping.
exec 9>/tmp/vanto-e2e.lock
flock -w 1800 9 || { echo "$1: the end-to-end lock stayed taken" >&2; exit 1; }
export VANTO_E2E_STAGE="$1"
VANTO_ARTIFACTS=$(mktemp -d /tmp/vanto-artifacts.XXXXXX)
export VANTO_ARTIFACTS
echo "$1: screenshots in $VANTO_ARTIFACTS"
