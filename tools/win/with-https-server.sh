#!/usr/bin/env bash
# Runs a Windows test program under wine (wine-run.sh) beside the update tests' HTTPS server
# on 127.0.0.1, started here on the Linux side for this one run. The folder named by
# ZUNRI_TEST_HTTPS_DIR holds:
#   port         the server's port
#   ca.pem       the CA that signed its certificate (which names IP 127.0.0.1 only, so
#                "localhost" is a host-name mismatch)
#   other-ca.pem a second CA that signed nothing the server shows
#   routes.json  what the server answers (the test writes it); requests.log what it saw
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d "${TMPDIR:-/tmp}/zunri-winhttp-XXXXXX")
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT

make_ca() {
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$dir/$1.key" \
    -out "$dir/$1.pem" -days 2 -subj "/CN=$2" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign >/dev/null 2>&1
}
make_ca ca "update test CA"
make_ca other-ca "another test CA"
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$dir/server.key" \
  -out "$dir/server.csr" -subj /CN=localhost >/dev/null 2>&1
printf 'subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' >"$dir/server.ext"
openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial \
  -out "$dir/server.pem" -days 2 -extfile "$dir/server.ext" >/dev/null 2>&1
echo '{}' >"$dir/routes.json"

python3 "$here/../../tests/unit/update/https_server.py" "$dir/server.pem" "$dir/server.key" "$dir/port" \
  "$dir/routes.json" "$dir/requests.log" &
server=$!
for _ in $(seq 100); do [ -f "$dir/port" ] && break; sleep 0.05; done
[ -f "$dir/port" ] || { echo "the test HTTPS server did not start" >&2; exit 1; }

export ZUNRI_TEST_HTTPS_DIR=$dir
"$here/wine-run.sh" "$@"
