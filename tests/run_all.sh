#!/usr/bin/env bash
# Builds and runs every test: the normal build, then the whole suite again
# under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer, then
# the playground's browser tests, then the VS Code extension in code-server
# and the npm package, then the fuzzers for a bounded time
# (FUZZ_SECONDS each, default 25: six targets, 150 seconds in all). What
# is missing is installed first (as root, with apt-get). The builds have folders of their own (build-test,
# build-sanitize, build-fuzz), so that build/ stays the README's release
# build.
set -euo pipefail
cd "$(dirname "$0")/.."
. tests/install_missing.sh
jobs=$(nproc)

echo "== tests (normal build)"
# The micro-benchmarks are built too, where Google Benchmark is installed,
# so that they keep compiling; bench/micro runs them.
benchmarks=OFF
[ -f /usr/include/benchmark/benchmark.h ] && benchmarks=ON
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DASSEMBLE_TESTS=ON -DASSEMBLE_BENCHMARKS=$benchmarks >/dev/null
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs"
# ctest runs each test in its own process; one run in a single process, in
# random order, shows any state that a run fails to reset.
./build-test/tests/assembler_tests --gtest_shuffle --gtest_brief=1

echo "== Debian package"
# Built in a folder of its own (linked dynamically, for /usr), checked with
# lintian, installed into a scratch root and used by the shells and editors.
bash tests/package_test.sh build-deb

echo "== tests (sanitizers)"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DASSEMBLE_TESTS=ON -DASSEMBLE_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
./build-sanitize/tests/assembler_tests --gtest_shuffle --gtest_brief=1

echo "== browser tests (playground)"
# The page, built with emscripten, in headless Chromium against the
# programs of the normal build; bounded by PLAYGROUND_TEST_SECONDS.
bash web/test/run.sh build-test

echo "== editor extension and npm package (VS Code in code-server)"
# The .vsix and the npm package built from the WebAssembly core, checked
# against the programs of the normal build; code-server is installed
# outside the work tree, once (editors/vscode/test/run.sh).
bash editors/vscode/test/run.sh build-test

if [ -x fuzz/run.sh ]; then
  echo "== fuzzers"
  fuzz/run.sh "${FUZZ_SECONDS:-25}"
fi
echo "== all tests passed"
