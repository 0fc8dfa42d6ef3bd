// The extension's browser build in a real VS Code: code-server with the
// built .vsix, told to run the extension in its web worker extension host
// (the host of VS Code for the Web, where no Node is), in headless
// Chromium. There the language server is the page's worker module, in a Web
// Worker the extension starts. The test checks that the server is that
// worker and no Node program, and what a student sees from it: squiggles
// under the error and the warning, the Problems panel with the command
// line's messages, codes and places, a hover, and the squiggle gone once the
// error is mended. Every request the page makes must go to 127.0.0.1.
//
//   node web_host_test.mjs CODE_SERVER_DIR EXTENSION.vsix NATIVE_BUILD_DIR
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { check, code_server_runner, finish, go_to_line, open_palette, sleep, test_settings, ui, until } from "./code_server.mjs";

const [install_dir, vsix, native_build] = process.argv.slice(2).map((p) => resolve(p));
const manifest = JSON.parse(readFileSync(join(import.meta.dirname, "..", "package.json"), "utf8"));
const extension_id = `${manifest.publisher}.${manifest.name}`;
const run = mkdtempSync(join(tmpdir(), "assemble-vscode-web-"));
const workspace = join(run, "workspace");
mkdirSync(workspace);

// Line 2 warns ("0x10" reads as 0), line 3 fails ($t9 is no register).
const program = [
  "; A program for the server in the browser.",
  "start:  addi $t0, $zero, 0x10",
  "        add  $t0, $t0, $t9",
  "        halt",
  "",
].join("\n");
writeFileSync(join(workspace, "prog.s"), program);
const program_lines = program.split("\n");

/// Whether a squiggle of `selector` lies under `token` of the editor's line
/// that holds `line_text`, and every such squiggle there.
function squiggles_under({ selector, line_selector, line_text, token }) {
  const line = [...document.querySelectorAll(line_selector)]
    .find((l) => l.textContent.replace(/\u00a0/g, " ").includes(line_text));
  const squiggles = [...document.querySelectorAll(selector)].map((s) => s.getBoundingClientRect());
  if (line === undefined || squiggles.length === 0)
    return false;
  // The token's box, from the text nodes of the line.
  let skip = line.textContent.replace(/\u00a0/g, " ").indexOf(line_text) + line_text.indexOf(token);
  const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
    if (skip >= node.length) {
      skip -= node.length;
      continue;
    }
    const range = document.createRange();
    range.setStart(node, skip);
    range.setEnd(node, Math.min(skip + token.length, node.length));
    const box = range.getBoundingClientRect();
    const row = line.getBoundingClientRect();
    return squiggles.every((s) => s.left < box.right && s.right > box.left && s.top >= row.top - 2 && s.bottom <= row.bottom + 4);
  }
  return false;
}

/// The processes of this run that are the extension's Node server.
function node_servers() {
  const found = [];
  for (const pid of readdirSync("/proc").filter((e) => /^\d+$/.test(e))) {
    let command = "";
    try {
      command = readFileSync(`/proc/${pid}/cmdline`, "utf8").replaceAll("\0", " ");
    } catch {
      continue; // gone meanwhile
    }
    if (command.includes(run) && command.includes("assemble-lsp"))
      found.push(command);
  }
  return found;
}

/// The command line's diagnostics of the program, as its json format gives them.
function native_problems() {
  try {
    execFileSync(join(native_build, "assemble"), ["-W", "--max-errors=0", "--error-format=json", "prog.s"],
                 { cwd: workspace, stdio: ["ignore", "ignore", "pipe"] });
  } catch (failed) {
    return JSON.parse(failed.stderr.toString());
  }
  return [];
}

const in_code_server = code_server_runner(install_dir, vsix, run);
await in_code_server("code-server", workspace, {
  ...test_settings,
  // The extension runs in the browser, as in VS Code for the Web, though
  // code-server's own Node host could run its desktop build.
  "remote.extensionKind": { [extension_id]: ["web"] },
}, async (page, server, browser) => {
  const started = Date.now();
  await page.evaluate((selector) => [...document.querySelectorAll(selector)].find((r) => r.textContent.includes("prog.s")).click(),
                      ui.explorer_row);
  await page.waitForSelector(ui.editor_line, { timeout: 20000 });
  const shown = await until(page, (s) => document.querySelector(s.e) && document.querySelector(s.w) && true,
                            { e: ui.squiggle_error, w: ui.squiggle_warning }, 30000);
  console.log(`     (${Date.now() - started} ms from opening the file to its squiggles)`);

  // The server is a worker of the web worker extension host (VS Code names
  // the workers an extension starts after their host), and no Node program.
  const cdp = await browser.target().createCDPSession();
  const workers = (await cdp.send("Target.getTargets")).targetInfos.filter((t) => t.type === "worker").map((t) => t.title);
  await cdp.detach();
  check(workers.includes(ui.web_host_worker + " -> assemble-lsp"),
        `the language server runs in a Web Worker of the web worker extension host (workers: ${JSON.stringify(workers)})`);
  const servers = node_servers();
  check(servers.length === 0, `no Node language server runs${servers.length ? ": " + servers.join("; ") : ""}`);

  const under = (selector, line_text, token) =>
    until(page, squiggles_under, { selector, line_selector: ui.editor_line, line_text, token }, 10000);
  check(shown !== null && await under(ui.squiggle_error, "add  $t0, $t0, $t9", "$t9") !== null,
        "the error's squiggle is under $t9, and only there");
  check(shown !== null && await under(ui.squiggle_warning, "addi $t0, $zero, 0x10", "0x10") !== null,
        "the warning's squiggle is under 0x10, and only there");

  // The Problems panel: the command line's diagnostics, each with its code and place.
  await page.waitForSelector(ui.problems_status, { visible: true, timeout: 20000 });
  await page.click(ui.problems_status);
  const rows = await until(page, (s) => {
    const texts = [...document.querySelectorAll(s)].map((r) => r.textContent);
    return texts.some((r) => r.includes("$t9")) && texts.some((r) => r.includes("0x10")) ? texts : null;
  }, ui.problems_row) ?? [];
  console.log("     Problems: " + JSON.stringify(rows));
  const expected = native_problems();
  check(expected.length === 2, "the command line finds one error and one warning in the program");
  for (const problem of expected)
    check(rows.some((r) => r.includes(problem.message) && r.includes(problem.code) && r.includes(`[Ln ${problem.line}, Col ${problem.column}]`)),
          `Problems lists the ${problem.severity} "${problem.message}" with its code ${problem.code} and place`);

  // A hover, from the server in the worker.
  const label_line = program_lines.findIndex((l) => l.startsWith("start:")) + 1;
  await go_to_line(page, label_line, 2);
  await page.keyboard.down("Control");
  await page.keyboard.press("k");
  await page.keyboard.press("i");
  await page.keyboard.up("Control");
  const hover = await until(page, (s) => {
    const shown_hover = document.querySelector(s.hover);
    return shown_hover?.textContent.includes(s.text) ? shown_hover.textContent : null;
  }, { hover: ui.hover, text: "Label start: address 0x0000" });
  check(hover !== null, 'hover on the label start says "Label start: address 0x0000"');
  await page.keyboard.press("Escape");

  // The error mended ($t9 becomes $t2): its squiggle goes, the warning's stays.
  const error_line = program_lines.findIndex((l) => l.includes("$t9"));
  await go_to_line(page, error_line + 1, program_lines[error_line].indexOf("$t9") + 4);
  await page.keyboard.press("Backspace");
  await page.keyboard.type("2");
  const mended = await until(page, (s) => document.querySelector(s.e) === null && document.querySelector(s.w) !== null || null,
                             { e: ui.squiggle_error, w: ui.squiggle_warning });
  check(mended !== null, "with $t9 written as $t2 the error's squiggle goes and the warning's stays");

  // The commands run the command line, which a browser has not: the palette
  // offers none of them here, while it does offer VS Code's own.
  const palette_rows = async (typed) => {
    await open_palette(page, typed);
    await sleep(1500);
    const rows = await page.$$eval(ui.quick_input_row, (all) => all.map((r) => r.textContent));
    await page.keyboard.press("Escape");
    return rows;
  };
  const own = await palette_rows("Go to Line");
  check(own.some((r) => r.includes("Go to Line")), "the palette offers VS Code's Go to Line");
  const ours = await palette_rows("Assemble: ");
  check(!ours.some((r) => /Assemble: (Assemble|Show listing|Show image)/.test(r)),
        `the palette offers no Assemble command in the browser${ours.length ? ": " + ours.join("; ") : ""}`);
});
finish(run, "the extension works in code-server's web worker extension host");
