#!/usr/bin/env bash
# The release tool end to end with Debian's minisign and a throw-away key: the manifest it writes and signs
# verifies with minisign itself and is taken by the shell's own decision (the checker in $1); a changed byte,
# another key, a replay, an expiry and an http URL are each refused.
set -euo pipefail
check=$1
work=$(mktemp -d /tmp/vanto-release.XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0
expect() {  # expect <wanted output> <checker arguments...>
  local wanted=$1; shift
  local got
  got=$("$check" "$@" 2>&1) || true
  if [[ $got == "$wanted" ]]; then echo "ok: $got"; else echo "FAILED: wanted '$wanted', got '$got'"; failed=1; fi
}

minisign -G -W -p "$work/release.pub" -s "$work/release.key" >/dev/null
minisign -G -W -p "$work/other.pub" -s "$work/other.key" >/dev/null
key=$(sed -n 2p "$work/release.pub")
head -c 300000 /dev/urandom >"$work/VANTO-0.1.4-setup-x64.exe"
make() {  # make <output> <sequence> [more options]
  local output=$1 sequence=$2; shift 2
  python3 tools/release/make_manifest.py --installer "$work/VANTO-0.1.4-setup-x64.exe" --version 0.1.4 \
    --sequence "$sequence" --url https://vanto.app/desktop/VANTO-0.1.4-setup-x64.exe --minimum-version 0.1.0 \
    --released 2027-01-04T12:00:00Z --days 30 --secret-key "$work/release.key" --output "$output" "$@" >/dev/null
}
make "$work/stable.json" 8
minisign -V -q -p "$work/release.pub" -m "$work/stable.json" || { echo "FAILED: minisign does not verify its own signature"; failed=1; }
grep -q '"sha256": "'"$(sha256sum "$work/VANTO-0.1.4-setup-x64.exe" | cut -c1-64)"'"' "$work/stable.json" \
  || { echo "FAILED: the manifest does not carry the installer's digest"; failed=1; }
grep -q '"size": 300000,' "$work/stable.json" || { echo "FAILED: the manifest does not carry the installer's size"; failed=1; }

day_after=1799150400  # 2027-01-05T12:00:00Z
args=(0.1.3 0 "$day_after" 42 vanto.app)
expect "accepted 0.1.4" "$work/stable.json" "$work/stable.json.minisig" "$key" "${args[@]}"
# minisign's legacy form, over the file itself, is accepted as well.
minisign -S -l -s "$work/release.key" -m "$work/stable.json" -x "$work/legacy.minisig" >/dev/null
expect "accepted 0.1.4" "$work/stable.json" "$work/legacy.minisig" "$key" "${args[@]}"

expect "refused: the manifest is not signed by an accepted key" \
  "$work/stable.json" "$work/stable.json.minisig" "$(sed -n 2p "$work/other.pub")" "${args[@]}"
sed 's/"rollout": 100/"rollout": 10/' "$work/stable.json" >"$work/changed.json"
expect "refused: the manifest is not signed by an accepted key" \
  "$work/changed.json" "$work/stable.json.minisig" "$key" "${args[@]}"
expect "refused: the manifest is older than one already accepted" \
  "$work/stable.json" "$work/stable.json.minisig" "$key" 0.1.3 9 "$day_after" 42 vanto.app
expect "refused: the manifest has expired" \
  "$work/stable.json" "$work/stable.json.minisig" "$key" 0.1.3 0 $((day_after + 30 * 86400)) 42 vanto.app
expect "refused: the offered version is not newer than the running one" \
  "$work/stable.json" "$work/stable.json.minisig" "$key" 0.1.4 0 "$day_after" 42 vanto.app

# The tool itself refuses to write what every install would refuse.
if make "$work/http.json" 8 --url http://vanto.app/x.exe 2>/dev/null; then
  echo "FAILED: the release tool wrote a manifest with an http URL"; failed=1
else
  echo "ok: the release tool refuses an http URL"
fi
exit $failed
