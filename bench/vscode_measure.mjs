// The time from a keystroke in a real VS Code (code-server with the
// extension, in headless Chromium) to the diagnostics it brings, on one
// source: a digit typed after a .dw value puts it out of range (the
// error's squiggle appears), Backspace mends it (the squiggle goes).
//
//   node bench/vscode_measure.mjs CODE_SERVER_DIR EXTENSION.vsix SOURCE [SAMPLES]
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join, resolve } from "node:path";
import { launch_browser } from "../web/test/browser.mjs";
import { start_code_server, ui } from "../editors/vscode/test/code_server.mjs";

const [install_dir, vsix, source] = process.argv.slice(2, 5).map((p) => resolve(p));
const samples = Number(process.argv[5] ?? 15);
const run = mkdtempSync(join(tmpdir(), "assemble-vscode-bench-"));
const workspace = join(run, "workspace");
mkdirSync(workspace);
copyFileSync(source, join(workspace, basename(source)));
const lines = readFileSync(source, "utf8").split("\n");
const target = lines.findIndex((l, i) => i > lines.length / 2 && /\.dw \d{4,}$/.test(l));

const server = await start_code_server(install_dir, join(run, "code-server"), vsix, workspace, {
  "workbench.startupEditor": "none",
  "telemetry.telemetryLevel": "off",
  "update.mode": "none",
  "git.enabled": false,
  "security.workspace.trust.enabled": false,
});
const { browser, close } = await launch_browser();
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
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
  const to_error = [], to_clean = [];
  for (let i = 0; i < samples; ++i) {
    let started = performance.now();
    await page.keyboard.type("9");
    await page.waitForSelector(ui.squiggle_error, { timeout: 30000 });
    to_error.push(performance.now() - started);
    started = performance.now();
    await page.keyboard.press("Backspace");
    await page.waitForFunction((s) => document.querySelector(s) === null, { timeout: 30000, polling: "mutation" }, ui.squiggle_error);
    to_clean.push(performance.now() - started);
  }
  console.log(`keystroke to the error's squiggle:  median ${median(to_error).toFixed(0)} ms, max ${Math.max(...to_error).toFixed(0)} ms (${samples} edits)`);
  console.log(`keystroke to the squiggle gone:     median ${median(to_clean).toFixed(0)} ms, max ${Math.max(...to_clean).toFixed(0)} ms`);
} finally {
  await close();
  await server.close();
  rmSync(run, { recursive: true, force: true });
}
