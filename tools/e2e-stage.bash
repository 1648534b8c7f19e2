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
# Every shell the suites start leaves a copy of its output here (tests/e2e/harness.mjs).
export VANTO_SHELL_OUTPUT="$VANTO_ARTIFACTS/shell-output"
mkdir -p "$VANTO_SHELL_OUTPUT"

# e2e_suites <tests expected> <command...>: runs the suites' command (node --test with the TAP reporter) and
# fails unless it passed, ran exactly the number of tests the stage expects with none skipped, and no shell it
# started printed a GLib CRITICAL (GLib's word for a broken precondition: a bug, however harmless it looks).
e2e_suites() {
  local expected=$1 status=0 log
  log=$(mktemp -p "$VANTO_ARTIFACTS" suites.XXXXXX.tap)
  shift
  # The suites' own status, whatever the caller's errexit and pipefail.
  (set -o pipefail; "$@" 2>&1 | tee "$log") || status=1
  local ran skipped todo
  ran=$(sed -n 's/^# tests \([0-9]*\)$/\1/p' "$log" | tail -n 1)
  skipped=$(sed -n 's/^# skipped \([0-9]*\)$/\1/p' "$log" | tail -n 1)
  todo=$(sed -n 's/^# todo \([0-9]*\)$/\1/p' "$log" | tail -n 1)
  if [[ $ran != "$expected" || $skipped != 0 || $todo != 0 ]]; then
    echo "$VANTO_E2E_STAGE: ran ${ran:-no} tests (${skipped:-?} skipped, ${todo:-?} to do); the stage expects $expected, none skipped" >&2
    status=1
  fi
  local criticals
  criticals=$(grep -n -- 'CRITICAL \*\*' "$VANTO_SHELL_OUTPUT"/*.log 2>/dev/null | grep -v -F -f <(e2e_engine_criticals) || true)
  if [[ -n $criticals ]]; then
    echo "$criticals"
    echo "$VANTO_E2E_STAGE: a shell printed a GLib CRITICAL (above: its output's file and line)" >&2
    status=1
  fi
  return $status
}

# The CRITICALs raised inside the engine and its libraries themselves, not from a call of the shell's, one a line
# (the function and its assertion); every other one fails the stage.
# - WebKitGTK's print dialog closed with Escape: GTK has destroyed the dialog when webkit_print_operation_run_dialog,
#   returning, destroys it again (a backtrace under G_DEBUG=fatal-criticals goes from the shell's print_page straight
#   into libwebkitgtk-6.0, which logs it).
# - libsoup in the engine's network process (its messages say "process", not "vanto"), reading a response.
# - GDK's Wayland backend under the headless weston of the window-manager suite, which offers no seat: GDK asks the
#   display's default seat (there is none) for its keyboard as the window starts; the shell calls nothing of a seat's
#   keyboard (under X11 the same start prints nothing).
e2e_engine_criticals() {
  printf '%s\n' \
    "gtk_window_destroy: assertion 'GTK_IS_WINDOW (window)' failed" \
    "soup_filter_input_stream_read_until: assertion '!include_boundary || (boundary_length < length)' failed" \
    "gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT (seat)' failed"
}
