#!/usr/bin/env bash
# Makes the stand-in service's test material in <dir>: its own CA, a server certificate for
# localhost signed by it, and a Minisign key pair for signing releases. Idempotent: what exists
# is kept, so a build configured with this CA keeps trusting the server across runs.
#   tools/stand-in/setup.sh build/stand-in
# Files: ca.pem (the CA certificate a test build trusts), ca.key (stays here), server.pem +
# server.key (what the server presents), minisign.pub + minisign.key (no password), and
# updater-pubkey.txt: the public key as the shell's build setting takes it (the whole
# minisign.pub file in base64, 152 characters).
set -euo pipefail
dir=${1:?usage: setup.sh <dir>}
mkdir -p "$dir"
cd "$dir"
umask 077

# Whether the certificate's ECDSA signature has both its numbers at full length (32 bytes, or
# 33 with a sign byte). Wine's certificate engine misreads a shorter one (about one signature in
# 128), so a certificate signed so is signed again: ECDSA signatures differ on every signing.
full_length_signature() {
  local offset
  offset=$(openssl asn1parse -in "$1" | tail -n1 | cut -d: -f1 | tr -d ' ')
  ! openssl asn1parse -in "$1" -strparse "$offset" | grep INTEGER | grep -qv 'l=  3[23] '
}

# Runs the signing command until the certificate it writes to $1 is signed at full length.
sign_until_full_length() {
  local out=$1 tries=0
  shift
  until "$@" && full_length_signature "$out"; do
    tries=$((tries + 1))
    if [ "$tries" -ge 20 ]; then
      echo "setup.sh: could not sign $out at full length" >&2
      return 1
    fi
  done
}

if [ ! -f ca.key ] || [ ! -f ca.pem ]; then
  rm -f ca.key ca.pem server.key server.pem
  openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out ca.key 2>/dev/null
  sign_until_full_length ca.pem openssl req -x509 -new -key ca.key -out ca.pem -days 3650 -sha256 \
    -subj "/CN=Zunri stand-in test CA" \
    -addext "basicConstraints=critical,CA:TRUE,pathlen:0" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
fi

if [ ! -f server.key ] || [ ! -f server.pem ]; then
  rm -f server.key server.pem server.csr
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout server.key -out server.csr -subj "/CN=localhost" 2>/dev/null
  # The main window also accepts the www host, so the certificate names it too.
  printf '%s\n' \
    "basicConstraints=critical,CA:FALSE" \
    "keyUsage=critical,digitalSignature" \
    "extendedKeyUsage=serverAuth" \
    "subjectAltName=DNS:localhost,DNS:www.localhost" > server.ext
  sign_until_full_length server.pem openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
    -out server.pem -days 825 -sha256 -extfile server.ext 2>/dev/null
  rm -f server.csr server.ext ca.srl
fi

if [ ! -f minisign.key ] || [ ! -f minisign.pub ]; then
  rm -f minisign.key minisign.pub
  minisign -G -W -p minisign.pub -s minisign.key >/dev/null
fi

base64 -w0 minisign.pub > updater-pubkey.txt

# Readable certificates and public key; private keys stay owner-only.
chmod 644 ca.pem server.pem minisign.pub updater-pubkey.txt
chmod 600 ca.key server.key minisign.key
