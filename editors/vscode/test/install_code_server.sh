#!/bin/sh
# Installs code-server 4.99.4 (the browser build of a real VS Code) into
# DIR, from the npm registry and Debian's archive alone, unless it is there
# already. It is a test tool: DIR lies outside the work tree and is reused
# by every later run. The install goes into a folder beside DIR that is
# renamed to DIR only once whole, under a lock, so two runs never see half.
#
#   install_code_server.sh DIR
set -eu
D=${1:?install dir}
[ -x "$D/node_modules/.bin/code-server" ] && exit 0
mkdir -p "$(dirname "$D")"
exec 9>"$D.lock"
flock 9
[ -x "$D/node_modules/.bin/code-server" ] && exit 0
# What the build needs is installed by tests/install_missing.sh.
for tool in rg make pkg-config g++ python3; do
  command -v "$tool" >/dev/null || { echo "code-server needs $tool (see tests/install_missing.sh)" >&2; exit 1; }
done
export npm_config_nodedir=/usr              # node's headers from /usr/include/node: node-gyp downloads nothing
export npm_config_yes=true                  # node-pty's install script runs npx node-gyp
export npm_config_build_from_source=true    # native modules are built, never fetched prebuilt
export JOBS=4
T="$D.new"
rm -rf "$T"
mkdir -p "$T"
cd "$T"
echo '{"name":"code-server-harness","private":true}' > package.json
# The package without its postinstall script, which would fetch a ripgrep binary.
npm install --ignore-scripts --no-audit --no-fund code-server@4.99.4
npm rebuild argon2 --foreground-scripts
cd node_modules/code-server/lib/vscode
npm install --omit=dev --ignore-scripts --no-audit --no-fund
# Debian's rg where the ripgrep package expects its download.
mkdir -p node_modules/@vscode/ripgrep/bin
ln -sf /usr/bin/rg node_modules/@vscode/ripgrep/bin/rg
npm rebuild --foreground-scripts
# The rest of what the postinstall script does.
ln -sfn node_modules node_modules.asar
ln -sf code-linux.sh bin/remote-cli/code-server
ln -sf browser-linux.sh bin/helpers/browser.sh
cd extensions
npm install --omit=dev --no-audit --no-fund
cd "$(dirname "$D")"
rm -rf "$D"
mv "$T" "$D"
