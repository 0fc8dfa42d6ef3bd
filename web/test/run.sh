#!/usr/bin/env bash
# Builds the playground and runs its browser tests against the native
# programs of a build folder (the first argument, default build/), within a
# time limit: PLAYGROUND_TEST_SECONDS (default 240) for the tests, plus a
# margin for the browser to close.
set -euo pipefail
native=$(realpath "${1:-build}")
cd "$(dirname "$0")/.."
# npm ci only when the installed packages are not those of the lock file.
if ! [ node_modules/.package-lock.json -nt package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
npm run build
limit=${PLAYGROUND_TEST_SECONDS:-240}
PLAYGROUND_TEST_SECONDS=$limit ASSEMBLE="$native/assemble" DISASSEMBLE="$native/disassemble" \
  ASSEMBLE_FORMAT="$native/assemble-format" \
  timeout --kill-after=10 $((limit + 30)) node test/browser_test.mjs
