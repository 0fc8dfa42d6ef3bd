// Builds the playground into web/dist: the core and its language server
// compiled to WebAssembly by emscripten (a CMake build of its own, in
// build-wasm/ at the top of the tree) for the page's worker, the page's
// JavaScript bundled by esbuild with the example programs of examples/
// inside, the page, and the language reference.
//
//   npm run build            (from web/, after npm ci)
//
// Settings: PLAYGROUND_WASM_BUILD, the emscripten build folder;
// PLAYGROUND_MINIFY=0 leaves the bundles readable, for a profile.
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import * as esbuild from "esbuild";
import { render_markdown } from "./markdown.mjs";

const web = dirname(fileURLToPath(import.meta.url));
const top = resolve(web, "..");
const dist = join(web, "dist");
const wasm_build = resolve(process.env.PLAYGROUND_WASM_BUILD ?? join(top, "build-wasm"));

function run(command, args, env = {}) {
  console.log("+ " + [command, ...args].join(" "));
  execFileSync(command, args, { stdio: "inherit", env: { ...process.env, ...env } });
}

// Debian's emscripten runs its JavaScript optimiser with the system's
// acorn, which lives outside node's default search path.
const node_path = ["/usr/share/nodejs", process.env.NODE_PATH].filter(Boolean).join(":");
run("emcmake", ["cmake", "-S", top, "-B", wasm_build, "-DCMAKE_BUILD_TYPE=Release"], { NODE_PATH: node_path });
run("cmake", ["--build", wasm_build, "--target", "worker", "-j", "2"], { NODE_PATH: node_path });

/// The programs of examples/, by name, as a module the page imports.
const examples_plugin = {
  name: "examples",
  setup(build) {
    build.onResolve({ filter: /^playground-examples$/ }, () => ({ path: "examples", namespace: "examples" }));
    build.onLoad({ filter: /.*/, namespace: "examples" }, () => {
      const folder = join(top, "examples");
      const files = readdirSync(folder).filter((name) => name.endsWith(".s")).sort(by_example_order);
      const examples = files.map((name) => ({ name, text: readFileSync(join(folder, name), "utf8") }));
      return { contents: "export default " + JSON.stringify(examples) + ";", loader: "js", watchFiles: files.map((name) => join(folder, name)) };
    });
  },
};

// The worked example first, as the page opens with it; the rest by name.
function by_example_order(a, b) {
  if ((a === "example.s") !== (b === "example.s"))
    return a === "example.s" ? -1 : 1;
  return a < b ? -1 : a > b ? 1 : 0;
}

rmSync(dist, { recursive: true, force: true });
mkdirSync(dist, { recursive: true });
await esbuild.build({
  entryPoints: [join(web, "src", "main.js")],
  bundle: true,
  format: "esm",
  minify: process.env.PLAYGROUND_MINIFY !== "0",
  target: "es2020",
  outfile: join(dist, "playground.js"),
  plugins: [examples_plugin],
  logLevel: "warning",
});
// The assembler and its language server run in a worker, a module beside
// the page's, with the wasm.
await esbuild.build({
  entryPoints: [join(web, "src", "worker.js")],
  bundle: true,
  format: "esm",
  minify: process.env.PLAYGROUND_MINIFY !== "0",
  target: "es2020",
  outfile: join(dist, "worker.js"),
  alias: { "worker-module": join(wasm_build, "web", "worker.js") },
  logLevel: "warning",
});
for (const file of ["index.html", "style.css", "service-worker.js"])
  copyFileSync(join(web, file), join(dist, file));
copyFileSync(join(wasm_build, "web", "worker.wasm"), join(dist, "worker.wasm"));
const reference = readFileSync(join(top, "docs", "language.md"), "utf8");
copyFileSync(join(top, "docs", "language.md"), join(dist, "language.md"));
writeFileSync(join(dist, "language.html"), render_markdown(reference, "The assembly language"));

const size = (file) => statSync(join(dist, file)).size;
console.log(`playground built in ${dist}`);
console.log(`  worker.wasm ${size("worker.wasm")} bytes, worker.js ${size("worker.js")} bytes, playground.js (bundle) ${size("playground.js")} bytes`);
