// The time from a keystroke in a real VS Code (code-server with the
// extension, in headless Chromium) to the diagnostics it brings, on one
// source: a digit typed after a .dw value puts it out of range (the
// error's squiggle appears), Backspace mends it (the squiggle goes).
// With --trace, the extension's own server runs behind bench/lsp_trace.mjs
// (through assemble.server.path), and each keystroke's time is parted:
// until the server is handed the change, until it sends the diagnostics
// (and which answers it sent meanwhile), until the squiggle shows. With
// --without-outline, the editor's breadcrumbs and sticky scroll are off:
// they ask for the document's symbols after every change.
//
//   node bench/vscode_measure.mjs CODE_SERVER_DIR EXTENSION.vsix SOURCE [SAMPLES] [--trace] [--without-outline]
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join, resolve } from "node:path";
import { launch_browser } from "../web/test/browser.mjs";
import { start_code_server, ui } from "../editors/vscode/test/code_server.mjs";

const trace = process.argv.includes("--trace");
const without_outline = process.argv.includes("--without-outline");
const argv = process.argv.filter((a) => a !== "--trace" && a !== "--without-outline");
const [install_dir, vsix, source] = argv.slice(2, 5).map((p) => resolve(p));
const samples = Number(argv[5] ?? 15);
const run = mkdtempSync(join(tmpdir(), "assemble-vscode-bench-"));
const workspace = join(run, "workspace");
mkdirSync(workspace);
copyFileSync(source, join(workspace, basename(source)));
const lines = readFileSync(source, "utf8").split("\n");
const target = lines.findIndex((l, i) => i > lines.length / 2 && /\.dw \d{4,}$/.test(l));

// The server the extension would start, behind the tracer: a program of
// its own, as assemble.server.path wants (the extension is installed by
// then, as start_code_server does it first).
const trace_log = join(run, "trace.log");
const traced_server = join(run, "traced-assemble-lsp");
const extensions = join(run, "code-server", "extensions");
if (trace)
  writeFileSync(traced_server, `#!/bin/sh
dir=$(ls -d "${extensions}"/assemble.assemble-* | head -n 1)
exec node "${join(import.meta.dirname, "lsp_trace.mjs")}" "${trace_log}" node "$dir/dist/programs/assemble-lsp.js"
`, { mode: 0o755 });
const server = await start_code_server(install_dir, join(run, "code-server"), vsix, workspace, {
  "workbench.startupEditor": "none",
  "telemetry.telemetryLevel": "off",
  "update.mode": "none",
  "git.enabled": false,
  "security.workspace.trust.enabled": false,
  ...(trace ? { "assemble.server.path": traced_server } : {}),
  ...(without_outline ? { "breadcrumbs.enabled": false, "editor.stickyScroll.enabled": false } : {}),
});
const { browser, close } = await launch_browser();
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/// Each edit's time parted by the tracer's log: keystroke to the change
/// at the server, change to its diagnostics sent, diagnostics to the
/// squiggle; and the answers the server sent between change and
/// diagnostics, by method, with their size.
function report_trace(edits) {
  if (!existsSync(trace_log)) {
    console.log("no trace: the traced server did not run");
    return;
  }
  const entries = readFileSync(trace_log, "utf8").trim().split("\n").map((line) => {
    const [time, direction, method, id, size] = line.split(" ");
    return { time: Number(time), direction, method, id, size: Number(size) };
  });
  const method_of = new Map(entries.filter((e) => e.direction === "in" && e.id !== "-").map((e) => [e.id, e.method]));
  const parts = { handed: [], answered: [], shown: [] }, between = new Map();
  for (const { key, shown } of edits) {
    const change = entries.find((e) => e.time >= key && e.direction === "in" && e.method === "textDocument/didChange");
    const sent = change && entries.find((e) => e.time >= change.time && e.direction === "out" && e.method === "textDocument/publishDiagnostics");
    if (!sent || sent.time > shown)
      continue;
    parts.handed.push(change.time - key);
    parts.answered.push(sent.time - change.time);
    parts.shown.push(shown - sent.time);
    for (const e of entries.filter((e) => e.time >= change.time && e.time < sent.time && e.direction === "out" && e.method === "response")) {
      const method = method_of.get(e.id) ?? "?";
      const sum = between.get(method) ?? { count: 0, bytes: 0 };
      between.set(method, { count: sum.count + 1, bytes: sum.bytes + e.size });
    }
  }
  const n = parts.handed.length;
  console.log(`parted (${n} edits, medians): keystroke to the change at the server ${median(parts.handed).toFixed(0)} ms, `
              + `change to its diagnostics sent ${median(parts.answered).toFixed(0)} ms, diagnostics to the squiggle ${median(parts.shown).toFixed(0)} ms`);
  for (const [method, { count, bytes }] of [...between].sort((a, b) => b[1].bytes - a[1].bytes))
    console.log(`  answered between a change and its diagnostics: ${method}, ${(count / n).toFixed(1)} an edit, ${(bytes / count / 1e6).toFixed(2)} MB each`);
}
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 900 });
  await page.goto(server.url, { waitUntil: "domcontentloaded" });
  await page.waitForSelector(ui.explorer_row, { timeout: 60000 });
  await new Promise((r) => setTimeout(r, 1500));
  const opened = Date.now();
  await page.evaluate((selector, name) => [...document.querySelectorAll(selector)].find((r) => r.textContent.includes(name)).click(),
                      ui.explorer_row, basename(source));
  await page.waitForSelector(ui.editor_line, { timeout: 30000 });
  // Diagnostics of the open document: the first error squiggle of the test edit would be the first.
  await page.keyboard.down("Control");
  await page.keyboard.press("g");
  await page.keyboard.up("Control");
  await page.waitForSelector(ui.quick_input, { visible: true });
  await page.keyboard.type(`${target + 1}:${lines[target].length + 1}`);
  await page.keyboard.press("Enter");
  await new Promise((r) => setTimeout(r, 3000));
  console.log(`${basename(source)}: ${lines.length} lines; the file open and its line shown after ${Date.now() - opened} ms`);
  const to_error = [], to_clean = [], edits = [];
  const now = () => performance.timeOrigin + performance.now();
  for (let i = 0; i < samples; ++i) {
    let started = now();
    await page.keyboard.type("9");
    await page.waitForSelector(ui.squiggle_error, { timeout: 30000 });
    to_error.push(now() - started);
    edits.push({ key: started, shown: now() });
    started = now();
    await page.keyboard.press("Backspace");
    await page.waitForFunction((s) => document.querySelector(s) === null, { timeout: 30000, polling: "mutation" }, ui.squiggle_error);
    to_clean.push(now() - started);
    edits.push({ key: started, shown: now() });
  }
  console.log(`keystroke to the error's squiggle:  median ${median(to_error).toFixed(0)} ms, max ${Math.max(...to_error).toFixed(0)} ms (${samples} edits)`);
  console.log(`keystroke to the squiggle gone:     median ${median(to_clean).toFixed(0)} ms, max ${Math.max(...to_clean).toFixed(0)} ms`);
  if (trace)
    report_trace(edits);
} finally {
  await close();
  await server.close();
  rmSync(run, { recursive: true, force: true });
}
