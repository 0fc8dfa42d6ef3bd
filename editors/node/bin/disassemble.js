#!/usr/bin/env node
// disassemble: the native program's own main and core, compiled to WebAssembly.
require("../lib/disassemble.js");
