#!/usr/bin/env node
// assemble: the native program's own main and core, compiled to WebAssembly.
require("../lib/assemble.js");
