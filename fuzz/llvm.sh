# The one place that names the LLVM release whose clang and libFuzzer
# runtime build the fuzzers; sourced by fuzz/run.sh and .ci/run.
llvm_version=14
