# The one place that names the LLVM release whose clang and libFuzzer
# runtime build the fuzzers; sourced by fuzz/run.sh and tests/install_missing.sh.
llvm_version=14
