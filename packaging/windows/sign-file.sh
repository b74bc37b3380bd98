#!/bin/sh
# Signs one Windows program in place with Authenticode (osslsigncode, SHA-256).
#   packaging/windows/sign-file.sh <file>
# Called by tools/release for zunri.exe and the setup executable, and by makensis for the
# uninstaller while it makes the setup (zunri.nsi, ZUNRI_SIGN_COMMAND). What to sign with comes
# from the environment, never the command line, where other processes could read it:
#   ZUNRI_CODESIGN_PFX            the certificate and its key (PKCS#12)
#   ZUNRI_CODESIGN_PASSWORD_FILE  a file only this user can read holding the password
#   ZUNRI_CODESIGN_DESCRIPTION    the program's name in the signature (optional)
#   ZUNRI_CODESIGN_TIMESTAMP_URL  an RFC 3161 timestamp server (optional)
set -eu
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 <file to sign>" >&2
  exit 2
fi
: "${ZUNRI_CODESIGN_PFX:?the certificate (ZUNRI_CODESIGN_PFX) is not set}"
: "${ZUNRI_CODESIGN_PASSWORD_FILE:?the password file (ZUNRI_CODESIGN_PASSWORD_FILE) is not set}"
command -v osslsigncode >/dev/null || { echo "osslsigncode is missing: install Debian's osslsigncode (tools/win/setup-deps.sh)" >&2; exit 1; }

file=$1
signed="$file.signed"
set -- -pkcs12 "$ZUNRI_CODESIGN_PFX" -readpass "$ZUNRI_CODESIGN_PASSWORD_FILE" -h sha256
if [ -n "${ZUNRI_CODESIGN_DESCRIPTION:-}" ]; then set -- "$@" -n "$ZUNRI_CODESIGN_DESCRIPTION"; fi
if [ -n "${ZUNRI_CODESIGN_TIMESTAMP_URL:-}" ]; then set -- "$@" -ts "$ZUNRI_CODESIGN_TIMESTAMP_URL"; fi
rm -f "$signed"
if ! osslsigncode sign "$@" -in "$file" -out "$signed" >/dev/null; then
  rm -f "$signed"
  echo "signing $file failed" >&2
  exit 1
fi
mv -f "$signed" "$file"
