#!/usr/bin/env node
// assemble-lsp: the native program's own main and core, compiled to WebAssembly.
require("../lib/assemble-lsp.js");
