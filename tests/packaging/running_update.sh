#!/usr/bin/env bash
# A shell that runs while its package is upgraded under it: it shows one notice, in the product's words, and
# a click on it leaves one shell running, the new version. Run by tests/packaging/deb.sh under Xvfb and a
# private session bus (a missing display or bus fails here):
#
#   running_update.sh NOTIFY_SERVER EXECUTABLE APP_ID UPGRADE
#
# UPGRADE (a shell command) replaces the shell's files with a later version. The notices are counted once
# the old shell has ended: it delivers every notice it posted before it ends, so the count is final.
set -euo pipefail
notify_server=$1 exe=$2 app_id=$3 upgrade=$4
fail() {
  echo "running-update: $*" >&2
  local log
  for log in "${home:-/nonexistent}"/*.log; do [[ -f $log ]] && sed "s|^|${log##*/}: |" "$log" >&2; done
  exit 1
}
[[ -n ${DISPLAY:-} && -n ${DBUS_SESSION_BUS_ADDRESS:-} ]] || fail "no display or no session bus"
[[ -x $notify_server && -x $exe ]] || fail "no $notify_server or no $exe"

home=$(mktemp -d /tmp/vanto-running-update.XXXXXX)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in $(shells); do kill "$pid" 2>/dev/null || true; done
  rm -rf "$home"
}
trap cleanup EXIT
mkdir -p "$home"/{data,config,cache,runtime}
chmod 700 "$home/runtime"
record="$home/notify.jsonl"

# The shells of this test: processes of the executable whose environment names this test's home.
shells() {
  local proc
  for proc in /proc/[0-9]*; do
    [[ $(readlink "$proc/exe" 2>/dev/null) == "$exe"* ]] || continue
    tr '\0' '\n' <"$proc/environ" 2>/dev/null | grep -qx "HOME=$home" && echo "${proc#/proc/}"
  done
  return 0
}
# Waits up to 30 s for the command to succeed.
until_true() {  # what, command...
  local what=$1 tries=0
  shift
  until "$@"; do
    ((++tries < 300)) || fail "no $what within 30 s"
    sleep 0.1
  done
}
# The update notices the server was asked to show, as "summary|body|actions" lines.
update_notices() {
  [[ -f $record ]] || return 0
  python3 -c '
import json, sys
for line in open(sys.argv[1]):
    note = json.loads(line)
    if "updated" in note["summary"]:
        print("%s|%s|%s|%d" % (note["summary"], note["body"], ",".join(note["actions"]), note["id"]))' "$record"
}
notices_at_least() { (($(update_notices | wc -l) >= $1)); }
bus_owner_pid() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID "$app_id" 2>/dev/null | sed -n 's/^(uint32 \([0-9]*\),)$/\1/p'
}

"$notify_server" "$record" >"$home/notify.out" &
pids+=($!)
until_true "notification server" grep -qx ready "$home/notify.out"

HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
  XDG_RUNTIME_DIR=$home/runtime GDK_BACKEND=x11 LIBGL_ALWAYS_SOFTWARE=1 WEBKIT_DISABLE_DMABUF_RENDERER=1 \
  "$exe" >"$home/old.log" 2>&1 &
old=$!
until_true "shell owning $app_id" test -n "$(bus_owner_pid)"
[[ $(bus_owner_pid) == "$old" ]] || fail "the bus name is owned by $(bus_owner_pid), not the shell started ($old)"
until_true "window of the shell" xdotool search --pid "$old" --onlyvisible --name . >/dev/null
echo "running-update: shell $old running"

echo "running-update: upgrading: $upgrade"
bash -c "$upgrade"
until_true "update notice" notices_at_least 1
first=$(update_notices | head -1)
echo "running-update: notice: $first"
kill -0 "$old" || fail "the old shell did not keep running until the user restarted it"

echo "running-update: clicking it"
gdbus call --session --dest org.freedesktop.Notifications --object-path /org/freedesktop/Notifications \
  --method org.vanto.test.NotificationControl.Activate "${first##*|}" default >/dev/null
until_true "end of the old shell" bash -c "! kill -0 $old 2>/dev/null"
wait "$old" || fail "the old shell ended with status $?"
mapfile -t notices < <(update_notices)
printf 'running-update: notices shown: %s\n' "${notices[@]}"
((${#notices[@]} == 1)) || fail "the upgrade made ${#notices[@]} notices"
[[ ${first%|*} == "VANTO was updated|Restart VANTO to use the new version.|default,Open" ]] \
  || fail "the notice is not the product's: $first"
until_true "new shell owning $app_id" test -n "$(bus_owner_pid)"
new=$(bus_owner_pid)
[[ $new != "$old" ]] || fail "the old shell still owns the name"
until_true "window of the new shell" xdotool search --pid "$new" --onlyvisible --name . >/dev/null
running=$(shells | tr '\n' ' ')
[[ $running == "$new " ]] || fail "shells running: $running(the new one is $new)"
[[ $(readlink "/proc/$new/exe") == "$exe" ]] || fail "the new shell runs $(readlink "/proc/$new/exe"), not the new $exe"
echo "running-update: one shell running, $new, the new $exe; the old one ($old) ended with status 0"
