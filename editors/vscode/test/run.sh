#!/usr/bin/env bash
# The extension's and the npm package's tests, against the programs of a
# native build folder (the first argument, default build/):
#   - the .vsix is built twice, to the same bytes, and is under 2 MB;
#   - the grammar agrees with the server's semantic tokens;
#   - the npm package's programs match the native ones, run for run;
#   - the extension in a real VS Code (code-server, installed outside the
#     work tree when missing: CODE_SERVER_DIR, default
#     /var/cache/assemble-ci/code-server), in a network namespace of its own:
#     its desktop build in VS Code's Node, then its browser build in the web
#     worker extension host.
set -euo pipefail
native=$(realpath "${1:-build}")
here=$(cd "$(dirname "$0")/.." && pwd)
top=$(cd "$here/../.." && pwd)
code_server=${CODE_SERVER_DIR:-/var/cache/assemble-ci/code-server}
out="$top/build-vscode"
bash "$here/test/install_code_server.sh" "$code_server"
# npm ci only when the installed packages are not those of the lock file.
for folder in "$here" "$top/web"; do
  if ! [ "$folder/node_modules/.package-lock.json" -nt "$folder/package-lock.json" ]; then
    (cd "$folder" && npm ci --no-audit --no-fund)
  fi
done

echo "== the extension, built twice"
node "$here/build.mjs" "$native" "$out/assemble.vsix"
node "$here/build.mjs" "$native" "$out/assemble-again.vsix" >/dev/null
cmp "$out/assemble.vsix" "$out/assemble-again.vsix"
size=$(stat -c %s "$out/assemble.vsix")
echo "assemble.vsix: $size bytes, the same from two builds"
[ "$size" -lt 2097152 ]

echo "== the grammar against the server's semantic tokens"
node "$here/test/grammar_test.mjs" "$code_server" "$out/extension/dist/assemble.tmLanguage.json" "$native/assemble-lsp"

echo "== the npm package against the native programs"
node "$top/editors/node/build.mjs" "$out/npm"
python3 "$top/editors/node/test/compare_test.py" "$native" "$out/npm/assemble-wasm-1.0.0.tgz"

echo "== the extension in code-server"
# A network namespace with only loopback: nothing can leave the machine.
# As a user, a user namespace of its own comes with it.
netns=(unshare -n)
[ "$(id -u)" -eq 0 ] || netns=(unshare -rn)
limit=${VSCODE_TEST_SECONDS:-300}
in_netns() {
  timeout --kill-after=10 "$limit" "${netns[@]}" sh -c 'ip link set lo up 2>/dev/null || true; exec node "$@"' sh "$@"
}
in_netns "$here/test/code_server_test.mjs" "$code_server" "$out/assemble.vsix" "$native"

echo "== the extension in code-server's web worker extension host"
in_netns "$here/test/web_host_test.mjs" "$code_server" "$out/assemble.vsix" "$native"
