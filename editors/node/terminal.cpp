// Whether a descriptor is a terminal, as Node sees it: the C library of
// the WebAssembly build takes its standard streams for terminals always,
// which would colour diagnostics written to a pipe or a file.
#include <emscripten/emscripten.h>

EM_JS(int, node_isatty, (int fd), { return require("tty").isatty(fd) ? 1 : 0; });

/// Stands in for isatty at link time (--wrap=isatty).
extern "C" int __wrap_isatty(int fd) { return node_isatty(fd); }
