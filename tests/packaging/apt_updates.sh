#!/usr/bin/env bash
# Updates of the Debian package through apt, run by tests/packaging/deb.sh with the demo build's package of
# this version installed and the end-to-end lock held (the repository is served on the demo service's port,
# where the installed source points):
#
#   apt_updates.sh WORK_DIR DEB DEB_NEXT DEB_AFTER
#
# DEB is the installed version, DEB_NEXT and DEB_AFTER two later ones; GNUPGHOME holds the repository's
# throw-away signing key, whose public half the packages carry. The source is a conffile: a user's disabled
# or deleted source stays so through upgrades, and a purge removes it and the key. Then, with DEB installed,
# a repository served over https (a throw-away certificate apt trusts for these runs only) is refused when
# another key signed it, when a byte of its Packages changed, when its Release has expired, and when its
# Release is an older one than apt has; a good one brings DEB_NEXT, to a shell running under Xvfb
# (tests/packaging/running_update.sh). It leaves DEB installed again.
#
# apt runs with the installed source file (copied as it is into a folder of this test's own) and keeps its
# lists and downloads in WORK_DIR, so that the machine's own sources and lists are neither read nor changed.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$1 deb=$2 deb_next=$3 deb_after=$4
fail() { echo "apt-updates: $*" >&2; exit 1; }
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
source=/etc/apt/sources.list.d/vanto.sources
keyring=/usr/share/keyrings/vanto-archive-keyring.gpg
version_of() { dpkg-deb -f "$1" Version; }
installed_version() { dpkg-query -W -f='${Version}' vanto 2>/dev/null || true; }
dpkg_locked() { flock /tmp/vanto-apt.lock $sudo dpkg "$@" >/dev/null; }
archive_key=$(gpg --batch --with-colons --list-secret-keys 'archive@localhost' | awk -F: '$1 == "fpr" { print $10; exit }')
[[ -n $archive_key ]] || fail "GNUPGHOME holds no archive key"
[[ $(installed_version) == "$(version_of "$deb")" ]] || fail "the package of $deb is not installed"
mkdir -p "$work"
server=""
trap '[[ -z $server ]] || kill "$server" 2>/dev/null || true' EXIT

# -- the source as a conffile ----------------------------------------------------------------------------------
echo "---- apt source: installed, disabled and deleted through upgrades, purged"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ".$source" >"$work/packaged.sources"
cmp "$source" "$work/packaged.sources" || fail "the installed source is not the package's"
[[ -s $keyring ]] || fail "no $keyring"
printf 'Enabled: no\n' | $sudo tee -a "$source" >/dev/null
cp "$source" "$work/disabled.sources"
dpkg_locked -i "$deb_next"
[[ $(installed_version) == "$(version_of "$deb_next")" ]] || fail "dpkg -i did not upgrade"
cmp "$source" "$work/disabled.sources" || fail "the upgrade to $(installed_version) changed the disabled source"
echo "apt-updates: upgraded to $(installed_version), the source is still disabled: $(grep -x 'Enabled: no' "$source")"
$sudo rm "$source"
dpkg_locked -i "$deb_after"
[[ $(installed_version) == "$(version_of "$deb_after")" ]] || fail "dpkg -i did not upgrade"
[[ ! -e $source ]] || fail "the upgrade to $(installed_version) brought the deleted source back"
echo "apt-updates: upgraded to $(installed_version), the deleted source stayed deleted"
dpkg_locked -P vanto
[[ ! -e $source && ! -e $keyring ]] || fail "the purge left the source or the key"
[[ -z $(installed_version) ]] || fail "the purge left the package"
echo "apt-updates: purged: no source, no key"
dpkg_locked -i "$deb"
cmp "$source" "$work/packaged.sources" || fail "a new install after the purge has no source as packaged"
echo "apt-updates: installed $(installed_version) again, with the packaged source"

# -- the repository, served ------------------------------------------------------------------------------------
# The installed source's own URL: https://localhost:48443/desktop/apt, on 127.0.0.1 here.
url=$(sed -n 's/^URIs: //p' "$source")
[[ $url =~ ^https://localhost:([0-9]+)(/.*)$ ]] || fail "the source's URL is not on localhost: $url"
port=${BASH_REMATCH[1]} path=${BASH_REMATCH[2]}
tls="$work/tls"
mkdir -p "$tls" "$work/served$(dirname "$path")" "$work/sources" "$work/lists/partial" "$work/cache/archives/partial"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=localhost \
  -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout "$tls/key.pem" -out "$tls/cert.pem" 2>/dev/null
cp "$source" "$work/sources/"
apt_options=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/sources"
  -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o Acquire::https::CaInfo="$tls/cert.pem"
  -o Acquire::Retries=0 -o APT::Sandbox::User=root)
# (apt's download sandbox user could not enter this test's private folders; the files it fetches are
# checked all the same.)
python3 tests/packaging/https_server.py "$work/served" "$port" "$tls/cert.pem" "$tls/key.pem" \
  >"$work/server.out" 2>"$work/server.log" &
server=$!
for _ in $(seq 100); do grep -qx ready "$work/server.out" 2>/dev/null && break; sleep 0.1; done
grep -qx ready "$work/server.out" || fail "the repository server did not start: $(cat "$work/server.log")"

# Another key: a throw-away one of someone else's.
other_home="$work/other-gnupg"
mkdir -m 700 "$other_home"
GNUPGHOME=$other_home gpg --batch --faked-system-time '1767225600!' --passphrase '' \
  --quick-gen-key 'Someone else <other@localhost>' ed25519 sign never 2>/dev/null
other_key=$(GNUPGHOME=$other_home gpg --batch --with-colons --list-keys | awk -F: '$1 == "fpr" { print $10; exit }')

now=$(date +%s)
repository() {  # name, release time, key, gpg home, then options and .deb files
  local name=$1 released=$2 key=$3 home=$4
  shift 4
  GNUPGHOME=$home SOURCE_DATE_EPOCH=$released tools/release/apt-repository.sh --out "$work/$name" --key "$key" "$@" \
    >/dev/null
}
repository good $((now - 3600)) "$archive_key" "$GNUPGHOME" "$deb_next"
repository again $((now - 3600)) "$archive_key" "$GNUPGHOME" "$deb_next"
diff -r "$work/good" "$work/again" || fail "the same inputs made another repository"
echo "apt-updates: the same inputs made the same repository, file for file"
repository older $((now - 86400)) "$archive_key" "$GNUPGHOME" "$deb"
repository other-key $((now - 3600)) "$other_key" "$other_home" "$deb_next"
repository expired $((now - 30 * 86400)) "$archive_key" "$GNUPGHOME" --valid-days 7 "$deb_next"
# One byte of the index changed (the version it offers), its compressed form made again from it.
cp -r "$work/good" "$work/changed-byte"
packages="$work/changed-byte/dists/stable/main/binary-amd64/Packages"
offered=$(version_of "$deb_next")
sed -i "s/^Version: $offered\$/Version: ${offered%?}$(( (${offered: -1} + 1) % 10 ))/" "$packages"
cmp -s "$packages" "$work/good/dists/stable/main/binary-amd64/Packages" && fail "the Packages file was not changed"
xz -9 --threads=1 --stdout "$packages" >"$packages.xz"

serve() { ln -sfn "$work/$1" "$work/served$path"; }
fresh_lists() { rm -rf "$work/lists" && mkdir -p "$work/lists/partial"; }
apt_update() {  # the output and status of apt-get update go to $work/update.out and $update_status
  update_status=0
  flock /tmp/vanto-apt.lock $sudo apt-get "${apt_options[@]}" update >"$work/update.out" 2>&1 || update_status=$?
  sed 's/^/  | /' "$work/update.out"
}
candidate() { apt-cache "${apt_options[@]}" policy vanto | sed -n 's/^ *Candidate: //p'; }
try_upgrade() {
  flock /tmp/vanto-apt.lock env DEBIAN_FRONTEND=noninteractive $sudo apt-get "${apt_options[@]}" \
    install --only-upgrade -y vanto >"$work/install.out" 2>&1 || { cat "$work/install.out"; fail "apt-get install failed"; }
}
refused() {  # case, what apt must have said
  local case=$1 said=$2
  echo "---- refused: $case"
  fresh_lists
  serve "$case"
  apt_update
  ((update_status != 0)) || fail "apt-get update accepted the $case repository"
  grep -qE -- "$said" "$work/update.out" || fail "apt did not say \"$said\""
  try_upgrade
  [[ $(installed_version) == "$(version_of "$deb")" ]] || fail "the $case repository upgraded vanto to $(installed_version)"
  echo "apt-updates: $case: apt-get update ended with status $update_status; $(grep -m1 -i 'already the newest\|0 upgraded' "$work/install.out"); $(installed_version) stays installed"
}

refused other-key "NO_PUBKEY ${other_key: -16}"
refused changed-byte "Hash Sum mismatch|File has unexpected size"
refused expired "is expired \(invalid since"

echo "---- refused: an older Release in place of the one apt has"
fresh_lists
serve good
apt_update
((update_status == 0)) || fail "apt-get update refused the good repository"
[[ $(candidate) == "$(version_of "$deb_next")" ]] || fail "the good repository does not offer $(version_of "$deb_next")"
cp "$work/lists/"*_InRelease "$work/kept.InRelease"
serve older
apt_update
# apt takes no Release dated before the one it has: it keeps the newer one, and what it lists, without a word.
cmp "$work/lists/"*_InRelease "$work/kept.InRelease" || fail "apt took the older Release"
[[ $(candidate) == "$(version_of "$deb_next")" ]] || fail "after the older Release apt offers $(candidate)"
grep -q "GET $path/dists/stable/InRelease" "$work/server.log" || fail "apt did not ask for the older Release"
echo "apt-updates: older Release: apt-get update ended with status $update_status, kept the Release of" \
  "$(sed -n 's/^Date: //p' "$work/kept.InRelease") and still offers $(candidate); $(installed_version) stays installed"

# -- the good repository, under a running shell -------------------------------------------------------------------
echo "---- apt-get update and install --only-upgrade under a running shell"
fresh_lists
serve good
notify_server="$work/vanto-notify-server"
cc -O2 -Wall -Wextra -Werror -o "$notify_server" tests/e2e/tools/notify_server.c $(pkg-config --cflags --libs gio-unix-2.0)
upgrade="flock /tmp/vanto-apt.lock $sudo apt-get ${apt_options[*]} update >$work/update.out 2>&1 && \
  flock /tmp/vanto-apt.lock env DEBIAN_FRONTEND=noninteractive $sudo apt-get ${apt_options[*]} \
  install --only-upgrade -y vanto >$work/install.out 2>&1"
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- bash tests/packaging/running_update.sh \
  "$notify_server" /usr/bin/vanto localhost.desktop "$upgrade" 2> >(grep -v '^dbus-daemon\|^SpiRegistry' >&2)
sed 's/^/  | /' "$work/update.out"
grep -E '^(Get|Unpacking|Setting up)' "$work/install.out" | sed 's/^/  | /'
grep -q "^Unpacking vanto ($(version_of "$deb_next")) over ($(version_of "$deb"))" "$work/install.out" \
  || fail "apt-get install did not bring $(version_of "$deb_next")"
[[ $(installed_version) == "$(version_of "$deb_next")" ]] || fail "$(installed_version) is installed after the upgrade"
echo "apt-updates: apt brought $(version_of "$deb_next") over $(version_of "$deb")"

dpkg_locked -P vanto
dpkg_locked -i "$deb"
echo "apt-updates: $(installed_version) installed again"
