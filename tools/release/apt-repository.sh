#!/usr/bin/env bash
# Builds VANTO's apt repository from .deb files, with Debian's apt-ftparchive
# and gpg:
#
#   <out>/pool/<component>/v/vanto/<each .deb>
#   <out>/dists/<suite>/<component>/binary-<arch>/Packages, Packages.xz
#   <out>/dists/<suite>/Release (SHA-256 and SHA-512, Date, Valid-Until), InRelease, Release.gpg
#
# usage: SOURCE_DATE_EPOCH=<seconds> tools/release/apt-repository.sh --out DIR --key FINGERPRINT
#          [--valid-days N] DEB...
#
# The signing key is a build input: it is looked for in gpg's home (GNUPGHOME
# or ~/.gnupg), never in this tree. SOURCE_DATE_EPOCH is the release's time:
# the Release's Date, and the time of its signatures, so that the same inputs
# make the same files. Valid-Until is that time plus --valid-days (14 unless
# said): a mirror or a man in the middle that keeps serving this release after
# it is gone past that day is refused by apt.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../packaging/linux/apt-repository.conf
source "$here/../packaging/linux/apt-repository.conf"

fail() { echo "apt-repository: $*" >&2; exit 1; }
out="" key="" valid_days=14
debs=()
while (($#)); do
  case $1 in
  --out) out=$2; shift 2 ;;
  --key) key=$2; shift 2 ;;
  --valid-days) valid_days=$2; shift 2 ;;
  -*) fail "unknown option $1" ;;
  *) debs+=("$1"); shift ;;
  esac
done
[[ -n $out && -n $key ]] || fail "usage: SOURCE_DATE_EPOCH=<seconds> $0 --out DIR --key FINGERPRINT [--valid-days N] DEB..."
((${#debs[@]})) || fail "no .deb files given"
[[ ${SOURCE_DATE_EPOCH:-} =~ ^[0-9]+$ ]] || fail "SOURCE_DATE_EPOCH must be the release's time in seconds"
[[ $valid_days =~ ^[1-9][0-9]*$ ]] || fail "--valid-days must be a whole number of days"
for tool in apt-ftparchive gpg xz dpkg-deb; do
  command -v "$tool" >/dev/null || fail "$tool is missing (see tools/debian-packages.txt)"
done
[[ ! -e $out ]] || fail "$out exists; the repository is made whole, into a new folder"

rfc2822() { LC_ALL=C date -u -d "@$1" '+%a, %d %b %Y %H:%M:%S UTC'; }
arch=""
mkdir -p "$out/pool/$component/v/vanto"
for deb in "${debs[@]}"; do
  [[ $(dpkg-deb -f "$deb" Package) == vanto ]] || fail "$deb is not the vanto package"
  deb_arch=$(dpkg-deb -f "$deb" Architecture)
  [[ -z $arch || $arch == "$deb_arch" ]] || fail "the packages are of more than one architecture"
  arch=$deb_arch
  cp "$deb" "$out/pool/$component/v/vanto/"
done

index="dists/$suite/$component/binary-$arch"
mkdir -p "$out/$index"
# From the repository's root, so that each Filename is relative to it; sorted by path.
(cd "$out" && apt-ftparchive --md5=no --sha1=no packages pool) >"$out/$index/Packages"
[[ -s $out/$index/Packages ]] || fail "apt-ftparchive indexed no package"
# One thread: xz's output is then the same on every machine.
xz -9 --threads=1 --keep --stdout "$out/$index/Packages" >"$out/$index/Packages.xz"

released=$SOURCE_DATE_EPOCH
until=$((released + valid_days * 86400))
(cd "$out/dists/$suite" && apt-ftparchive --md5=no --sha1=no \
  -o APT::FTPArchive::Release::Origin=VANTO \
  -o APT::FTPArchive::Release::Label=VANTO \
  -o APT::FTPArchive::Release::Suite="$suite" \
  -o APT::FTPArchive::Release::Codename="$suite" \
  -o APT::FTPArchive::Release::Architectures="$arch" \
  -o APT::FTPArchive::Release::Components="$component" \
  -o APT::FTPArchive::Release::Description="VANTO desktop app" \
  -o APT::FTPArchive::Release::Date="$(rfc2822 "$released")" \
  release .) >"$out/Release.tmp"
# apt-ftparchive derives Valid-Until from the clock only (its ValidTime), and
# drops it once Date is given; so it goes beside that Date, where it would put it.
grep -qx "Date: $(rfc2822 "$released")" "$out/Release.tmp" || fail "apt-ftparchive wrote no Date line"
sed -i "/^Date: /a Valid-Until: $(rfc2822 "$until")" "$out/Release.tmp"
mv "$out/Release.tmp" "$out/dists/$suite/Release"

# OpenPGP signatures carry their creation time: the release's, not the clock's.
# Ed25519 and RSA (PKCS#1 v1.5) signatures are deterministic, so the bytes repeat too.
sign() {
  local said
  said=$(gpg --batch --yes --faked-system-time "${released}!" --local-user "$key" --digest-algo SHA512 "$@" 2>&1) \
    || fail "gpg could not sign with $key: $said"
}
sign --clearsign --output "$out/dists/$suite/InRelease" "$out/dists/$suite/Release"
sign --armor --detach-sign --output "$out/dists/$suite/Release.gpg" "$out/dists/$suite/Release"
find "$out" -exec touch --no-dereference --date="@$released" {} +
echo "apt-repository: $out ($suite/$component, $arch, $(grep -c '^Package:' "$out/$index/Packages") package(s), valid until $(rfc2822 "$until"))"
