# Sourced by tests/run_all.sh: the one list of what building and running
# every test needs, and its installation with apt-get where it is missing.
# As root it installs; otherwise it names what is missing and fails.
. fuzz/llvm.sh
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v "clang++-$llvm_version" >/dev/null || command -v clang++ >/dev/null || need+=("clang-$llvm_version")
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
command -v groff >/dev/null || need+=(groff)
command -v python3 >/dev/null || need+=(python3)
# Loads a readmemh image with a real $readmemh.
command -v iverilog >/dev/null || need+=(iverilog)
# Editors that read the gnu diagnostics, in their tests.
command -v vim >/dev/null || need+=(vim)
command -v emacs >/dev/null || need+=(emacs-nox)
# The language server's JSON, and the editors its tests drive.
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
command -v nvim >/dev/null || need+=(neovim)
[ -d /usr/share/emacs/site-lisp/elpa-src ] && ls -d /usr/share/emacs/site-lisp/elpa-src/eglot-* >/dev/null 2>&1 \
  || need+=(elpa-eglot)
ls /usr/lib/llvm-"$llvm_version"/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 \
  || need+=("libclang-rt-$llvm_version-dev")
# The playground: emscripten and the acorn its optimiser loads, Node.js and
# npm for the page's packages, Chromium for its browser tests.
command -v emcc >/dev/null || need+=(emscripten)
[ -f /usr/share/nodejs/acorn/package.json ] || need+=(node-acorn)
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
[ -n "${CHROMIUM:-}" ] || command -v chromium >/dev/null || need+=(chromium)
# The Debian package: dpkg-shlibdeps computes its dependencies (CPack
# finds the programs among the files with file), lintian checks it; zsh
# and fish load its completions in the tests.
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v file >/dev/null || need+=(file)
command -v lintian >/dev/null || need+=(lintian)
command -v zsh >/dev/null || need+=(zsh)
command -v fish >/dev/null || need+=(fish)
# The VS Code extension's test: code-server's native modules are built
# from source (a C++ compiler, make, pkg-config, Kerberos's headers), and
# its search runs Debian's ripgrep (editors/vscode/test/install_code_server.sh).
command -v rg >/dev/null || need+=(ripgrep)
command -v make >/dev/null || need+=(make)
command -v pkg-config >/dev/null || need+=(pkg-config)
[ -f /usr/include/krb5.h ] || [ -f /usr/include/krb5/krb5.h ] || need+=(libkrb5-dev)
command -v unshare >/dev/null || need+=(util-linux)
command -v ip >/dev/null || need+=(iproute2)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    echo "== installing ${need[*]}"
    apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${need[@]}"
  else
    echo "missing: ${need[*]}; install them (apt-get install ${need[*]}) or run this as root" >&2
    exit 1
  fi
fi
