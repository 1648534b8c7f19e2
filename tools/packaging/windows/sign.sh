#!/bin/sh
# Signs one Windows executable in place with Authenticode (osslsigncode, SHA-256), as the build does for
# vanto.exe, the uninstaller and the installer when a signing certificate is configured:
#   sign.sh --pkcs12 <file> --password-file <file> [--timestamp <RFC 3161 URL>] [--copy-to <file>] <executable>
# --copy-to keeps a copy of the signed file (the uninstaller otherwise lives only inside the installer).
set -eu
pkcs12= password_file= copy=
set -- "$@" --end
while [ "$1" != --end ]; do
  case $1 in
    --pkcs12) pkcs12=$2; shift 2 ;;
    --password-file) password_file=$2; shift 2 ;;
    --timestamp) set -- "$@" -ts "$2"; shift 2 ;;
    --copy-to) copy=$2; shift 2 ;;
    *) file=$1; shift ;;
  esac
done
shift  # --end; what is left are osslsigncode's timestamp options
[ -n "$pkcs12" ] && [ -n "$password_file" ] && [ -n "${file:-}" ] || { echo "sign.sh: usage: see the script" >&2; exit 2; }
signed="$file.signing"
rm -f "$signed"
osslsigncode sign -pkcs12 "$pkcs12" -readpass "$password_file" -h sha256 -n VANTO "$@" -in "$file" -out "$signed"
mv -f "$signed" "$file"
if [ -n "$copy" ]; then cp -f "$file" "$copy"; fi
