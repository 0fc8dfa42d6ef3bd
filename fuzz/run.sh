#!/usr/bin/env bash
# Builds the fuzzers with clang and runs each for SECONDS (default 30); any
# crash, leak, failed check or input slower than 1 second fails the run.
# Longer runs: fuzz/run.sh 600
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
. fuzz/llvm.sh
clangxx=$(command -v "clang++-$llvm_version" || command -v clang++)
CXX=$clangxx cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DASSEMBLE_TESTS=OFF \
  -DASSEMBLE_SANITIZE=ON -DASSEMBLE_FUZZERS=ON >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target assemble_fuzzer output_name_fuzzer round_trip_fuzzer outputs_fuzzer diagnostics_fuzzer \
  format_fuzzer \
  lsp_fuzzer assemble-lsp
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 fuzz/make_seeds.py "$work/corpus"
mkdir -p "$work/names"
printf 'prog.s' >"$work/names/a"; printf 'dir.x/prog.s' >"$work/names/b"; printf '../a/.s' >"$work/names/c"
mkdir -p "$work/images"
printf 'E000 0CE8 ACC1 ACDE ' >"$work/images/a"; printf 'ffff\n0\t1 A01F' >"$work/images/b"
# The language server's seeds: the message streams of its protocol test,
# each behind a first byte that has the stream arrive in pieces of 4 KB.
mkdir -p "$work/lsp-recorded" "$work/lsp"
LSP_RECORD="$work/lsp-recorded" python3 tests/lsp/protocol_test.py build-fuzz/assemble-lsp >/dev/null 2>&1
for seed in "$work/lsp-recorded"/*; do
  { printf '\377'; cat "$seed"; } >"$work/lsp/$(basename "$seed")"
done
python3 fuzz/lsp_seeds.py "$work/lsp"
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# The fuzzers' own files go into a folder of this run, removed with it
# even when a fuzzer dies without cleaning up.
scratch_base=${FUZZ_TMPDIR:-/dev/shm}
[ -w "$scratch_base" ] || scratch_base=/tmp
scratch=$(mktemp -d -p "$scratch_base" assemble-fuzz-run-XXXXXX)
trap 'rm -rf "$work" "$scratch"' EXIT
export TMPDIR=$scratch
run() { # name, then the fuzzer's arguments
  local name=$1; shift
  if ! "./build-fuzz/fuzz/$name" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 \
      -artifact_prefix="$work/" -print_final_stats=1 "$@" >"$work/$name.log" 2>&1; then
    cat "$work/$name.log"
    # The input at fault, so that a failure seen only in a log can be run again:
    #   base64 -d >input <<<'...'; ./build-fuzz/fuzz/NAME input
    for input in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/slow-unit-* "$work"/oom-*; do
      if [ -f "$input" ]; then echo "input $(basename "$input") as base64: $(head -c 65536 "$input" | base64 -w0)"; fi
    done
    echo "$name: FAILED"; exit 1
  fi
  grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/$name.log" || true
  echo "$name: passed"
}
run assemble_fuzzer -max_len=65536 -dict=fuzz/assemble.dict "$work/corpus"
run output_name_fuzzer "$work/names"
run round_trip_fuzzer -max_len=8192 "$work/images"
run outputs_fuzzer -max_len=65536 -dict=fuzz/assemble.dict "$work/corpus"
run diagnostics_fuzzer -max_len=65536 -dict=fuzz/assemble.dict "$work/corpus"
run format_fuzzer -max_len=65536 -dict=fuzz/assemble.dict "$work/corpus"
run lsp_fuzzer -max_len=1048576 -dict=fuzz/lsp.dict "$work/lsp"
