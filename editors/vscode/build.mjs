// Builds the extension into build-vscode/ at the top of the tree and packs
// it as a .vsix with vsce:
//   - the WebAssembly programs for Node (assemble, assemble-lsp: see
//     editors/node), which the desktop build runs in VS Code's own Node;
//   - the page's worker (web/src/worker.js: the core and the language
//     server) and its wasm, for the browser build;
//   - the TextMate grammar, the snippets and the image formats, made from
//     the language's facts that the native build's language_facts wrote;
//   - the two entry points, bundled by esbuild with the language client.
// Every file of the package gets one fixed time, so that two builds give
// the same bytes.
//
//   node build.mjs NATIVE_BUILD_DIR [OUT.vsix]      (after npm ci)
//
// Settings: PLAYGROUND_WASM_BUILD, the emscripten build folder.
import { execFileSync } from "node:child_process";
import { copyFileSync, cpSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, utimesSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import * as esbuild from "esbuild";
import { build_node_programs } from "../node/build.mjs";
import { make_grammar, make_snippets } from "./src/grammar.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const top = resolve(here, "..", "..");
const native_build = resolve(process.argv[2] ?? join(top, "build"));
const vsix = resolve(process.argv[3] ?? join(top, "build-vscode", "assemble.vsix"));
const wasm_build = resolve(process.env.PLAYGROUND_WASM_BUILD ?? join(top, "build-wasm"));
const stage = join(top, "build-vscode", "extension");
const dist = join(stage, "dist");
const generated = join(here, "dist");
const fixed_time = new Date("2000-01-01T00:00:00Z");

function run(command, args, options = {}) {
  console.log("+ " + [command, ...args].join(" "));
  execFileSync(command, args, { stdio: "inherit", ...options });
}

const facts = JSON.parse(readFileSync(join(native_build, "editors", "language_facts.json"), "utf8"));
rmSync(stage, { recursive: true, force: true });
mkdirSync(dist, { recursive: true });
// What the bundles import from the facts is written where they import it.
mkdirSync(generated, { recursive: true });
writeFileSync(join(generated, "image_formats.json"), JSON.stringify(facts.image_formats) + "\n");

build_node_programs(join(dist, "programs"));
for (const file of readdirSync(join(dist, "programs")))
  if (file.startsWith("disassemble."))
    rmSync(join(dist, "programs", file));

// The page's worker, bundled as a classic script: VS Code's web extension
// host starts none as a module. Its WebAssembly's address comes from the
// extension (web.js), so the script's own is never needed.
const env = { ...process.env, NODE_PATH: ["/usr/share/nodejs", process.env.NODE_PATH].filter(Boolean).join(":") };
run("cmake", ["--build", wasm_build, "--target", "worker", "-j", "4"], { env });
mkdirSync(join(dist, "web"));
await esbuild.build({
  entryPoints: [join(top, "web", "src", "worker.js")],
  bundle: true, format: "iife", minify: true, target: "es2020",
  define: { "import.meta.url": "self.location.href" },
  outfile: join(dist, "web", "worker.js"),
  alias: { "worker-module": join(wasm_build, "web", "worker.js") },
  logLevel: "warning",
});
copyFileSync(join(wasm_build, "web", "worker.wasm"), join(dist, "web", "worker.wasm"));

writeFileSync(join(dist, "assemble.tmLanguage.json"), JSON.stringify(make_grammar(facts), null, 1) + "\n");
writeFileSync(join(dist, "snippets.json"), JSON.stringify(make_snippets(facts), null, 1) + "\n");

const bundle = { bundle: true, minify: true, external: ["vscode"], format: "cjs", target: "es2020", logLevel: "warning" };
await esbuild.build({ ...bundle, entryPoints: [join(here, "src", "extension.js")], platform: "node", outfile: join(dist, "extension.js") });
await esbuild.build({ ...bundle, entryPoints: [join(here, "src", "web.js")], platform: "browser", outfile: join(dist, "web.js") });

// The manifest, with the image formats of the core's table.
const manifest = JSON.parse(readFileSync(join(here, "package.json"), "utf8"));
const format_setting = manifest.contributes.configuration.properties["assemble.image.format"];
format_setting.enum = facts.image_formats.map((f) => f.name);
format_setting.enumDescriptions = facts.image_formats.map((f) => `written as ${f.extension}`);
delete manifest.devDependencies;
delete manifest.dependencies;
delete manifest.scripts;
writeFileSync(join(stage, "package.json"), JSON.stringify(manifest, null, 2) + "\n");
for (const file of ["README.md", "language-configuration.json"])
  copyFileSync(join(here, file), join(stage, file));
writeFileSync(join(stage, ".vscodeignore"), "");

function set_times(folder) {
  for (const entry of readdirSync(folder)) {
    const path = join(folder, entry);
    if (statSync(path).isDirectory())
      set_times(path);
    utimesSync(path, fixed_time, fixed_time);
  }
}
set_times(stage);
mkdirSync(dirname(vsix), { recursive: true });
run(join(here, "node_modules", ".bin", "vsce"),
    ["package", "--no-dependencies", "--skip-license", "--allow-missing-repository", "--allow-star-activation", "-o", vsix],
    { cwd: stage, env: { ...process.env, SOURCE_DATE_EPOCH: String(fixed_time.getTime() / 1000) } });
console.log(`${vsix}: ${statSync(vsix).size} bytes`);
