#!/usr/bin/env bash
# The Debian package: builds vanto_<version>_amd64.deb for the real service and checks what it holds, its
# control fields, lintian's and AppStream's verdicts; then builds the same package for the demo service,
# installs it with dpkg, starts /usr/bin/vanto under Xvfb (tests/packaging/installed_shell.test.mjs),
# updates it through apt from a repository the release tools make (tests/packaging/apt_updates.sh),
# removes and purges it and checks that nothing of it is left.
set -euo pipefail
cd "$(dirname "$0")/../.."

version=$(sed -n 's/^project(vanto VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
fail() { echo "deb: $*" >&2; exit 1; }
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
work=$(mktemp -d /tmp/vanto-deb.XXXXXX)
installed=0
cleanup() {
  # Purged, so that no apt source of a test is left on the machine.
  if ((installed)); then flock /tmp/vanto-apt.lock $sudo dpkg -P vanto >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Configures `build` with the given options, builds the shell and lets CPack make the package of
# `package_version` (the project's own unless VANTO_VERSION is among the options).
build_package() {  # build dir, package version, then cmake options
  local build=$1 package_version=$2
  shift 2
  cmake -S . -B "$build" -G Ninja -DVANTO_PLATFORM=gtk "$@" >/dev/null
  cmake --build "$build" --target vanto vanto_window >/dev/null
  # CPack keeps its staging folder between runs, and a second run would pack the first one's control files.
  rm -rf "$build/packages"
  (cd "$build" && cpack -G DEB >/dev/null)
  local deb="$build/packages/vanto_${package_version}_amd64.deb"
  [[ -f $deb ]] || fail "no $deb"
  echo "$deb"
}

# The repository's signing key: a throw-away one, made before the packages that carry its public half.
# Its creation time lies before every release time the tests sign with.
export GNUPGHOME="$work/gnupg"
mkdir -m 700 "$GNUPGHOME"
gpg --batch --faked-system-time '1767225600!' --passphrase '' \
  --quick-gen-key 'VANTO test archive <archive@localhost>' ed25519 sign never 2>/dev/null
archive_key=$(gpg --batch --with-colons --list-keys 'archive@localhost' | awk -F: '$1 == "fpr" { print $10; exit }')
gpg --batch --export "$archive_key" >"$work/archive-keyring.gpg"

# The files a package for the identifier $1 holds, sorted; with the apt source when $2 is "apt".
expected_files() {
  {
    if [[ ${2:-} == apt ]]; then
      printf '%s\n' ./etc/apt/sources.list.d/vanto.sources ./usr/share/keyrings/vanto-archive-keyring.gpg \
        ./usr/share/lintian/overrides/vanto
    fi
    printf '%s\n' ./usr/bin/vanto \
      "./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/vanto/vanto-window.so" \
      "./usr/share/applications/$1.desktop" \
      ./usr/share/doc/vanto/changelog.gz \
      ./usr/share/doc/vanto/copyright \
      ./usr/share/icons/hicolor/128x128/apps/vanto.png \
      ./usr/share/icons/hicolor/128x128@2/apps/vanto.png \
      ./usr/share/icons/hicolor/32x32/apps/vanto.png \
      ./usr/share/man/man1/vanto.1.gz \
      "./usr/share/metainfo/$1.metainfo.xml"
  } | LC_ALL=C sort
}

inspect() {  # deb, identifier, origin, "apt" for a package with the apt source
  local deb=$1 id=$2 origin=$3 apt=${4:-}
  local tmp="$work/$id"
  mkdir -p "$tmp"
  echo "---- $deb ($(stat -c %s "$deb") bytes)"

  diff -u <(expected_files "$id" "$apt") <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | LC_ALL=C sort) \
    || fail "the package holds other files than expected"
  dpkg-deb -x "$deb" "$tmp/root"
  dpkg-deb -e "$deb" "$tmp/control"
  if [[ $apt == apt ]]; then
    # The source names the repository below the service origin, the fixed suite and component, and the
    # product's own key, which is the build's public key and nothing else.
    diff -u <(printf '%s\n' 'Types: deb' "URIs: $origin/desktop/apt" 'Suites: stable' 'Components: main' \
      'Architectures: amd64' 'Signed-By: /usr/share/keyrings/vanto-archive-keyring.gpg' 'Check-Valid-Until: yes' \
      'Check-Date: yes') \
      <(grep -v '^#' "$tmp/root/etc/apt/sources.list.d/vanto.sources") || fail "the apt source is not as expected"
    cmp "$tmp/root/usr/share/keyrings/vanto-archive-keyring.gpg" "$work/archive-keyring.gpg" \
      || fail "the package's keyring is not the build's public key"
    [[ $(cat "$tmp/control/conffiles") == /etc/apt/sources.list.d/vanto.sources ]] \
      || fail "the apt source is not the package's one conffile: $(cat "$tmp/control/conffiles")"
  else
    [[ ! -e $tmp/control/conffiles ]] || fail "a package without a key has conffiles"
  fi

  field() { dpkg-deb -f "$deb" "$1"; }
  [[ $(field Package) == vanto && $(field Version) == "$version" && $(field Architecture) == amd64 ]] \
    || fail "package, version or architecture: $(field Package) $(field Version) $(field Architecture)"
  [[ $(field Homepage) == "$origin" ]] || fail "Homepage: $(field Homepage)"
  [[ $(field Section) == web && $(field Priority) == optional ]] || fail "section or priority"
  [[ -n $(field Maintainer) && -n $(field Installed-Size) ]] || fail "no Maintainer or Installed-Size"
  grep -qx " VANTO desktop app: a native shell around $origin." <(field Description) \
    || fail "the description does not name $origin"

  # Every library the executable needs comes from a package the Depends field names.
  local depends needed lib file owner
  depends=$(field Depends)
  echo "Depends: $depends"
  needed=$(objdump -p "$tmp/root/usr/bin/vanto" | awk '$1 == "NEEDED" { print $2 }')
  [[ -n $needed ]] || fail "objdump found no NEEDED entries"
  for lib in $needed; do
    file=$(ldconfig -p | awk -v lib="$lib" '$1 == lib && /x86-64/ && !found { print $NF; found = 1 }')
    [[ -n $file ]] || fail "ldconfig does not know $lib"
    # dpkg knows a library by the path its package ships, which may be the link's or its target's.
    owner=$( (dpkg -S "$file" || dpkg -S "$(readlink -f "$file")") 2>/dev/null | head -1 | cut -d: -f1 || true)
    [[ -n $owner ]] || fail "no package owns $file"
    tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | grep -Fx "$owner" >/dev/null \
      || fail "$lib comes from $owner, which Depends does not name"
  done
  ! readelf -S "$tmp/root/usr/bin/vanto" | grep '\.symtab' >/dev/null || fail "the executable is not stripped"

  # The desktop entry: valid, the scheme's handler, starting the packaged executable.
  local entry="$tmp/root/usr/share/applications/$id.desktop"
  desktop-file-validate "$entry" || fail "desktop-file-validate refused $entry"
  grep -qx 'MimeType=x-scheme-handler/vanto;' "$entry" || fail "the entry is not the vanto scheme's handler"
  grep -qx 'Exec=/usr/bin/vanto %u' "$entry" || fail "the entry does not start /usr/bin/vanto with the link"
  grep -qx 'Icon=vanto' "$entry" || fail "the entry's icon is not the theme's vanto"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$tmp/root/usr/share/metainfo/$id.metainfo.xml" \
    || fail "the metainfo does not launch $id.desktop"

  # Each icon is a PNG as large as its hicolor folder says.
  local folder size want
  for folder in 32x32:32 128x128:128 128x128@2:256; do
    size=$(od -An -tu1 -j16 -N8 "$tmp/root/usr/share/icons/hicolor/${folder%%:*}/apps/vanto.png" \
      | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 "x" $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
    want="${folder##*:}x${folder##*:}"
    [[ $size == "$want" ]] || fail "the ${folder%%:*} icon is $size, not $want"
  done
  gzip -t "$tmp/root/usr/share/man/man1/vanto.1.gz" "$tmp/root/usr/share/doc/vanto/changelog.gz"
  grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$tmp/root/usr/share/doc/vanto/copyright" || fail "the copyright file is not machine-readable"
}

# -- the package for the real service --------------------------------------------------------------------
# The README's Release build, which the unit stage builds too.
# Built without a key, it adds no apt source.
deb=$(build_package build-release "$version" -DCMAKE_BUILD_TYPE=Release -DVANTO_SERVICE_ORIGIN=https://vanto.app \
  -DVANTO_APT_KEYRING= -DVANTO_VERSION=)
inspect "$deb" app.vanto.desktop https://vanto.app
echo "---- appstreamcli validate"
appstreamcli validate --no-net --pedantic "$work/app.vanto.desktop/root/usr/share/metainfo/app.vanto.desktop.metainfo.xml" \
  || fail "appstreamcli refused the metainfo"
echo "---- lintian"
lintian --fail-on error --display-info --tag-display-limit 0 "$deb" || fail "lintian reports errors"

# -- the package for the demo service, installed on this machine -------------------------------------------
# With the apt source, in three versions: this one, and two later ones for the updates (their version a
# configure setting; this version's build comes last, so that the folder is left as a builder expects it).
demo_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTO_BUILD_TESTS=OFF -DVANTO_SERVICE_ORIGIN=https://localhost:48443
  -DVANTO_TRUSTED_CERT="$PWD/tests/certs/localhost.pem" -DVANTO_APT_KEYRING="$work/archive-keyring.gpg")
later=()
patch=${version##*.}
for later_version in "${version%.*}.$((patch + 1))" "${version%.*}.$((patch + 2))"; do
  built=$(build_package build-deb-demo "$later_version" "${demo_options[@]}" -DVANTO_VERSION="$later_version")
  cp "$built" "$work/"
  later+=("$work/${built##*/}")
done
demo=$(build_package build-deb-demo "$version" "${demo_options[@]}" -DVANTO_VERSION=)
inspect "$demo" localhost.desktop https://localhost:48443 apt
echo "---- lintian (with the apt source)"
# Shown with its one override (lintian's exit status would count the overridden tag as an error).
said=$(lintian --display-info --show-overrides --tag-display-limit 0 "$demo" 2>&1) || true
echo "$said"
! grep -E '^[EW]: ' <<<"$said" >/dev/null || fail "lintian reports errors or warnings"
[[ $(grep '^O: ' <<<"$said") == "O: vanto: package-installs-apt-sources [etc/apt/sources.list.d/vanto.sources]" ]] \
  || fail "lintian overrides another tag than the apt source's, or none"

dpkg_locked() { flock /tmp/vanto-apt.lock $sudo dpkg "$@"; }
if dpkg-query -W -f='${Status}' vanto 2>/dev/null | grep -q 'install ok installed'; then
  fail "a vanto package is installed already; this test installs and removes its own"
fi

# The window part binds the demo service's ports: one end-to-end run at a time on this machine.
exec 9>/tmp/vanto-e2e.lock
flock -w 1800 9 || fail "the end-to-end lock stayed taken"

echo "---- dpkg -i"
installed=1
dpkg_locked -i "$demo"
installed_files=$(dpkg -L vanto)
[[ -x /usr/bin/vanto ]] || fail "/usr/bin/vanto is not there after dpkg -i"
grep -q "^x-scheme-handler/vanto=.*localhost.desktop.desktop" /usr/share/applications/mimeinfo.cache \
  || fail "the desktop database does not list the package as the vanto scheme's handler"

# A missing display, bus or package fails here instead of skipping the suite.
VANTO_E2E_STAGE=deb xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  node --test --test-concurrency=1 tests/packaging/installed_shell.test.mjs

# Updates through apt, as the installed source names them; it leaves this version installed again.
bash tests/packaging/apt_updates.sh "$work/apt" "$demo" "${later[@]}"

echo "---- dpkg -r"
dpkg_locked -r vanto
# Removed, it keeps the user's apt source, as dpkg keeps every conffile until the package is purged.
[[ $(dpkg-query -W -f='${Status}' vanto) == "deinstall ok config-files" ]] || fail "dpkg -r left the package in another state"
[[ -f /etc/apt/sources.list.d/vanto.sources ]] || fail "dpkg -r removed the conffile"
echo "---- dpkg -P"
dpkg_locked -P vanto
installed=0
flock -u 9
status=$(dpkg-query -W -f='${Status}' vanto 2>/dev/null || true)
[[ -z $status || $status == "unknown ok not-installed" || $status == "deinstall ok not-installed" ]] \
  || fail "dpkg still knows the package: $status"
[[ ! -e /etc/apt/sources.list.d/vanto.sources && ! -e /usr/share/keyrings/vanto-archive-keyring.gpg ]] \
  || fail "the purged package left its apt source or its key"
left=0
while IFS= read -r path; do
  [[ $path == /. ]] && continue
  [[ -e $path || -L $path ]] || continue
  # A folder stays only while another package owns it too.
  if [[ -d $path && ! -L $path ]] && dpkg -S "$path" >/dev/null 2>&1; then continue; fi
  echo "deb: left behind: $path" >&2
  left=1
done <<<"$installed_files"
((left == 0)) || fail "dpkg -r and -P left files of the package behind"
if grep -q "localhost.desktop.desktop" /usr/share/applications/mimeinfo.cache 2>/dev/null; then
  fail "the desktop database still names the removed entry"
fi
echo "deb: $(stat -c %s "$deb") bytes ($deb); installed, started, linked, updated through apt and purged the demo build cleanly"
