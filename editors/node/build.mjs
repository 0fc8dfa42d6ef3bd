// Builds the command-line programs for Node.js (the native mains and core,
// compiled by emscripten in the playground's build folder, build-wasm/ at
// the top of the tree) into editors/node/lib, and with an argument packs
// the npm package into that folder.
//
//   node editors/node/build.mjs [PACK_DIR]
//
// Settings: PLAYGROUND_WASM_BUILD, the emscripten build folder.
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, rmSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const top = resolve(here, "..", "..");
export const programs = ["assemble", "disassemble", "assemble-lsp"];

function run(command, args, options = {}) {
  console.log("+ " + [command, ...args].join(" "));
  execFileSync(command, args, { stdio: "inherit", ...options });
}

/// Builds the three programs and copies each (its .js and .wasm) into
/// `destination`.
export function build_node_programs(destination) {
  const wasm_build = resolve(process.env.PLAYGROUND_WASM_BUILD ?? join(top, "build-wasm"));
  // Debian's emscripten runs its JavaScript optimiser with the system's
  // acorn, which lives outside node's default search path.
  const env = { ...process.env, NODE_PATH: ["/usr/share/nodejs", process.env.NODE_PATH].filter(Boolean).join(":") };
  run("emcmake", ["cmake", "-S", top, "-B", wasm_build, "-DCMAKE_BUILD_TYPE=Release"], { env, stdio: ["ignore", "ignore", "inherit"] });
  run("cmake", ["--build", wasm_build, "--target", "node_assemble", "node_disassemble", "node_assemble_lsp", "-j", "4"], { env });
  rmSync(destination, { recursive: true, force: true });
  mkdirSync(destination, { recursive: true });
  for (const program of programs)
    for (const file of [program + ".js", program + ".wasm"])
      copyFileSync(join(wasm_build, "web", "node", "programs", file), join(destination, file));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  build_node_programs(join(here, "lib"));
  const pack_dir = process.argv[2];
  if (pack_dir !== undefined) {
    mkdirSync(pack_dir, { recursive: true });
    run("npm", ["pack", "--pack-destination", resolve(pack_dir)], { cwd: here });
  }
}
