#!/bin/sh
# The page API's type tests (ctest, label unit): `run.sh types` compiles the declarations and
# usage.ts with tsc --strict --noEmit; `run.sh declarations` checks them against the module and
# the shell's page scripts. typescript is the version in package-lock.json, installed here by
# tools/setup-deps.sh (npm ci).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "$here/node_modules/typescript/bin/tsc" ]; then
  echo "sdk tests: typescript is not installed in $here/node_modules; tools/setup-deps.sh installs it (npm ci)" >&2
  exit 1
fi
case "${1:-}" in
  types)
    node "$here/node_modules/typescript/bin/tsc" -p "$here/tsconfig.json" --strict --noEmit
    echo "tsc $(node "$here/node_modules/typescript/bin/tsc" --version | cut -d' ' -f2) --strict: sdk/*.d.ts and tests/sdk/usage.ts compile, every expected error is refused"
    ;;
  declarations)
    exec node "$here/check_declarations.mjs" --source "$here/../.."
    ;;
  *)
    echo "usage: run.sh types|declarations" >&2
    exit 2
    ;;
esac
