// The extension in a real VS Code: code-server with the built .vsix, in
// headless Chromium. A folder holds a program with an error and a warning
// and a good one; the test checks what a student sees: squiggles under the
// right tokens, the Problems panel with codes and notes, hovers, completion,
// go to definition, rename, a quick fix, the grammar's colours, and the
// Assemble and Show listing commands, whose outputs are compared with the
// native command line's. Every request the page makes must go to
// 127.0.0.1 (run.sh runs this in a network namespace of its own as well).
//
//   node code_server_test.mjs CODE_SERVER_DIR EXTENSION.vsix NATIVE_BUILD_DIR
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { launch_browser } from "../../../web/test/browser.mjs";
import { start_code_server, ui } from "./code_server.mjs";

const [install_dir, vsix, native_build] = process.argv.slice(2).map((p) => resolve(p));
const top = resolve(import.meta.dirname, "..", "..", "..");
const run = mkdtempSync(join(tmpdir(), "assemble-vscode-"));
const workspace = join(run, "workspace");
execFileSync("mkdir", ["-p", workspace]);

// Line 2 warns ("0x10" reads as 0), line 4 fails ($t9 is no register).
const program = [
  "; Counts up to the value in $t1; one register is misspelt.",
  "start:  addi $t0, $zero, 0x10",
  "loop:   beq  $t0, $t1, done",
  "        add  $t0, $t0, $t9",
  "        lw   $t1, 0($sp)",
  "        beq  $zero, $zero, loop",
  "done:   halt",
  "",
].join("\n");
writeFileSync(join(workspace, "prog.s"), program);
copyFileSync(join(top, "examples", "sum.s"), join(workspace, "sum.s"));

const failures = [];
function check(condition, what) {
  console.log(`${condition ? "ok  " : "FAIL"} ${what}`);
  if (!condition)
    failures.push(what);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/// Waits until `probe` (run in the page) gives a true value; that value, or
/// null after `ms`.
async function until(page, probe, arg, ms = 20000) {
  try {
    const handle = await page.waitForFunction(probe, { timeout: ms, polling: 200 }, arg);
    return await handle.jsonValue();
  } catch {
    return null;
  }
}

// In the page: the rectangle of `token` at its first place in the editor
// line that holds `line_text`, with the token's colour class.
function token_box({ line_selector, line_text, token }) {
  const lines = [...document.querySelectorAll(line_selector)];
  const line = lines.find((l) => l.textContent.replace(/\u00a0/g, " ").includes(line_text));
  if (line === undefined)
    return null;
  const text = line.textContent.replace(/\u00a0/g, " ");
  const start = text.indexOf(line_text) + line_text.indexOf(token);
  let offset = 0;
  for (const span of line.querySelectorAll("span span")) {
    const length = span.textContent.length;
    if (start >= offset && start < offset + length) {
      const range = document.createRange();
      const node = span.firstChild;
      range.setStart(node, start - offset);
      range.setEnd(node, Math.min(start - offset + token.length, length));
      const r = range.getBoundingClientRect();
      const line_box = line.getBoundingClientRect();
      return { left: r.left, right: r.right, top: line_box.top, bottom: line_box.bottom,
               x: (r.left + r.right) / 2, y: (line_box.top + line_box.bottom) / 2,
               colour: (span.className.match(/\bmtk\d+\b/) ?? [""])[0] };
    }
    offset += length;
  }
  return null;
}

async function box(page, line_text, token) {
  return until(page, token_box, { line_selector: ui.editor_line, line_text, token }, 10000);
}

/// The squiggles of `kind` ("error" or "warning"), as rectangles.
async function squiggles(page, kind) {
  return page.evaluate((selector) => [...document.querySelectorAll(selector)].map((s) => {
    const r = s.getBoundingClientRect();
    return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
  }), kind === "error" ? ui.squiggle_error : ui.squiggle_warning);
}

const under = (squiggle, token) => squiggle.left < token.right && squiggle.right > token.left
  && squiggle.top >= token.top - 2 && squiggle.bottom <= token.bottom + 4;

/// The text of the line of the editor that holds `part`, with no inlay
/// hint: the editor shows hints in the line's text.
let source_lines = program.split("\n");
function program_line(part) {
  return source_lines.find((l) => l.includes(part)) ?? "";
}

async function editor_text(page) {
  return page.evaluate((selector) => [...document.querySelectorAll(selector)]
    .map((l) => ({ top: parseFloat(l.style.top), text: l.textContent.replace(/\u00a0/g, " ") }))
    .sort((a, b) => a.top - b.top).map((l) => l.text).join("\n"), ui.editor_line);
}

async function palette(page, title) {
  await page.keyboard.down("Control");
  await page.keyboard.down("Shift");
  await page.keyboard.press("P");
  await page.keyboard.up("Shift");
  await page.keyboard.up("Control");
  await page.waitForSelector(ui.quick_input, { visible: true });
  await page.keyboard.type(title);
  await until(page, (s) => [...document.querySelectorAll(s.row)].some((r) => r.textContent.includes(s.title)),
              { row: ui.quick_input_row, title });
  await sleep(300);
  await page.keyboard.press("Enter");
}

async function status_text(page) {
  return page.evaluate(() => document.querySelector(".statusbar")?.textContent ?? "");
}

const native = (args, cwd) => {
  try {
    execFileSync(join(native_build, "assemble"), args, { cwd, stdio: "ignore" });
  } catch {
    // the status shows in the files
  }
};

const server = await start_code_server(install_dir, join(run, "code-server"), vsix, workspace, {
  "workbench.startupEditor": "none",
  "workbench.tips.enabled": false,
  "workbench.enableExperiments": false,
  "extensions.ignoreRecommendations": true,
  "telemetry.telemetryLevel": "off",
  "update.mode": "none",
  "git.enabled": false,
  "security.workspace.trust.enabled": false,
  // The colours tested are the grammar's, not the server's semantic ones.
  "editor.semanticHighlighting.enabled": false,
  "editor.hover.delay": 100,
  "editor.inlayHints.enabled": "off",
  "files.autoSave": "off",
});
const { browser, close } = await launch_browser();
const outside = [];
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 900 });
  page.on("request", (request) => {
    const url = new URL(request.url());
    if (/^(https?|wss?):$/.test(url.protocol) && url.hostname !== "127.0.0.1")
      outside.push(request.url());
  });
  await page.goto(server.url, { waitUntil: "domcontentloaded" });
  await page.waitForSelector(ui.explorer_row, { timeout: 60000 });
  await sleep(1500);
  const started = Date.now();
  await page.evaluate((selector) => [...document.querySelectorAll(selector)].find((r) => r.textContent.includes("prog.s")).click(),
                      ui.explorer_row);
  await page.waitForSelector(ui.editor_line, { timeout: 20000 });

  // Squiggles under the right tokens.
  await until(page, (s) => document.querySelector(s.e) && document.querySelector(s.w),
              { e: ui.squiggle_error, w: ui.squiggle_warning }, 30000);
  console.log(`     (${Date.now() - started} ms from opening the file to its squiggles)`);
  const t9 = await box(page, "add  $t0, $t0, $t9", "$t9");
  const hex = await box(page, "addi $t0, $zero, 0x10", "0x10");
  const errors = await squiggles(page, "error");
  const warnings = await squiggles(page, "warning");
  check(errors.length > 0 && t9 !== null && errors.every((s) => under(s, t9)), "the error's squiggle is under $t9, and only there");
  check(warnings.length > 0 && hex !== null && warnings.every((s) => under(s, hex)), "the warning's squiggle is under 0x10, and only there");

  // The grammar's colours: one class per kind of token.
  const colours = {
    mnemonic: (await box(page, "addi $t0", "addi"))?.colour,
    register: (await box(page, "addi $t0", "$t0"))?.colour,
    label: (await box(page, "start:", "start"))?.colour,
    "label reference": (await box(page, "$t1, done", "done"))?.colour,
    number: (await box(page, "0($sp)", "0"))?.colour,
    comment: (await box(page, "; Counts up", "; Counts"))?.colour,
  };
  const kinds = ["mnemonic", "register", "label", "number", "comment"];
  check(kinds.every((k) => colours[k]) && new Set(kinds.map((k) => colours[k])).size === kinds.length,
        `mnemonics, registers, labels, numbers and comments have colours of their own (${JSON.stringify(colours)})`);
  check(colours.label === colours["label reference"], "a label and a reference to it have one colour");

  // The Problems panel: each diagnostic with its code, the notes beneath.
  await page.waitForSelector(ui.problems_status, { visible: true, timeout: 20000 });
  await page.click(ui.problems_status);
  const problems = await until(page, (s) => {
    const rows = [...document.querySelectorAll(s)].map((r) => r.textContent);
    return rows.some((r) => r.includes("$t9")) && rows.some((r) => r.includes("0x10")) ? rows : null;
  }, ui.problems_row);
  const rows = problems ?? [];
  console.log("     Problems: " + JSON.stringify(rows));
  // Each diagnostic of the command line's json run: its message and code
  // in one row, each of its notes in a row.
  let expected_problems = [];
  try {
    execFileSync(join(native_build, "assemble"), ["-W", "--max-errors=0", "--error-format=json", "prog.s"],
                 { cwd: workspace, stdio: ["ignore", "ignore", "pipe"] });
  } catch (failed) {
    expected_problems = JSON.parse(failed.stderr.toString());
  }
  check(expected_problems.length === 2, "the command line finds one error and one warning in the program");
  for (const problem of expected_problems) {
    check(rows.some((r) => r.includes(problem.message) && r.includes(problem.code) && r.includes(`[Ln ${problem.line}, Col ${problem.column}]`)),
          `Problems lists the ${problem.severity} "${problem.message}" with its code ${problem.code} and place`);
    for (const note of problem.notes)
      check(rows.some((r) => r.includes(note.message)), `Problems shows the note "${note.message}"`);
  }

  // Hovers.
  for (const [line, token, expected] of [["addi $t0", "addi", "rA = rB + value"],
                                         ["addi $t0", "$t0", "Register $t0: number 6"],
                                         ["$t1, done", "done", "Label done: address 0x0005 (5)"]]) {
    const at = await box(page, line, token);
    await page.mouse.move(at.x - 1, at.y);
    await page.mouse.move(at.x, at.y);
    const shown = await until(page, (s) => {
      const hover = document.querySelector(s.hover);
      return hover !== null && hover.textContent.includes(s.expected) ? hover.textContent : null;
    }, { hover: ui.hover, expected });
    check(shown !== null, `hover on ${token} says "${expected}"`);
    await page.mouse.move(5, 5);
    await page.keyboard.press("Escape");
    await sleep(300);
  }

  // Assemble with an error writes nothing, and lists the error.
  // The cursor is put with Go to Line (line:column), which clicks could
  // miss by the width of an inlay hint.
  const place = async (line_text, token, offset = 1) => {
    const at = await box(page, line_text, token);
    await page.mouse.click(at.right + 2, at.y);
    const line = (await editor_text(page)).split("\n").findIndex((l) => l.includes(line_text)) + 1;
    const column = program_line(line_text).indexOf(token) + offset;
    await page.keyboard.down("Control");
    await page.keyboard.press("g");
    await page.keyboard.up("Control");
    await page.waitForSelector(ui.quick_input, { visible: true });
    await page.keyboard.type(`${line}:${column}`);
    await page.keyboard.press("Enter");
    await until(page, (s) => document.querySelector(s.status)?.textContent.includes(s.where) || null,
                { status: ui.cursor_position, where: `Ln ${line}, Col ${column}` }, 5000);
  };
  await place("addi $t0", "addi");
  await palette(page, "Assemble: Assemble");
  const refused = await until(page, () => document.querySelector(".statusbar")?.textContent.includes("not assembled") || null, null);
  check(refused !== null && !existsSync(join(workspace, "prog.hex")), "Assemble on a source with an error writes nothing");

  // F12 on a reference goes to the label's line.
  await place("$t1, done", "done", 3);
  await page.keyboard.press("F12");
  const went = await until(page, (s) => document.querySelector(s)?.textContent.includes("Ln 7") || null, ui.cursor_position);
  check(went !== null, "F12 on done goes to line 7, where done is defined");

  // A quick fix: 0x10, which reads as 0, written as the 16 it was meant to be.
  const fix_title = "Write 0x10 as 16";
  await place("addi $t0, $zero, 0x10", "0x10", 2);
  await page.keyboard.down("Control");
  await page.keyboard.press(".");
  await page.keyboard.up("Control");
  const fix = await until(page, (s) => [...document.querySelectorAll(s.row)].some((r) => r.textContent.includes(s.title)) || null,
                          { row: ui.action_row, title: fix_title });
  if (fix !== null)
    await page.evaluate((s) => [...document.querySelectorAll(s.row)].find((r) => r.textContent.includes(s.title)).click(),
                        { row: ui.action_row, title: fix_title });
  const fixed = await until(page, (s) => [...document.querySelectorAll(s)].some((l) => l.textContent.replace(/\u00a0/g, " ").includes("addi $t0, $zero, 16")) || null,
                            ui.editor_line);
  check(fix !== null && fixed !== null, "the quick fix writes 0x10 as 16");
  const cleared = await until(page, (s) => document.querySelector(s) === null || null, ui.squiggle_warning);
  check(cleared !== null, "the warning's squiggle goes once the line is mended");

  // F2 renames a label and every reference to it.
  await place("loop:", "loop", 3);
  let rename_box = null;
  for (let attempt = 0; attempt < 3 && rename_box === null; ++attempt) {
    await page.keyboard.press("F2");
    rename_box = await until(page, (s) => document.activeElement?.matches(s) || null, ui.rename_input, 5000);
  }
  if (rename_box === null)
    await page.screenshot({ path: join(run, "rename.png") });
  else {
    // The box holds the name, selected: typing replaces it.
    await page.keyboard.type("again");
    await page.keyboard.press("Enter");
  }
  const renamed = await until(page, (s) => {
    const text = [...document.querySelectorAll(s)].map((l) => l.textContent.replace(/\u00a0/g, " ")).join("\n");
    return text.includes("again:") && text.includes("$zero, again") && !text.includes("loop") || null;
  }, ui.editor_line);
  if (renamed === null)
    await page.screenshot({ path: join(run, "renamed.png") });
  check(renamed !== null, "F2 renames loop to again, at its definition and its reference");

  // Completion: registers after '$', labels as a branch target.
  await place("done:   halt", "halt", 5);
  await page.keyboard.press("End");
  await page.keyboard.press("Enter");
  await page.keyboard.type("add $t0, $");
  const registers = await until(page, (s) => {
    const rows = [...document.querySelectorAll(s)].map((r) => r.textContent);
    return rows.some((r) => r.includes("$a0")) && rows.some((r) => r.includes("$sp")) ? rows : null;
  }, ui.suggest_row);
  if (registers === null)
    await page.screenshot({ path: join(run, "registers.png") });
  check(registers !== null, "completion after $ offers the registers");
  await page.keyboard.press("Escape");
  await page.keyboard.press("Enter");
  await page.keyboard.type("beq $t0, $t1, ");
  await sleep(300);
  const labels = await until(page, (s) => {
    const rows = [...document.querySelectorAll(s)].map((r) => r.textContent);
    return rows.some((r) => r.includes("again")) && rows.some((r) => r.includes("done")) ? rows : null;
  }, ui.suggest_row);
  if (labels === null) {
    // Completion asked for explicitly, where typing did not open it.
    await page.keyboard.down("Control");
    await page.keyboard.press("Space");
    await page.keyboard.up("Control");
  }
  const labels_offered = labels ?? await until(page, (s) => {
    const rows = [...document.querySelectorAll(s)].map((r) => r.textContent);
    return rows.some((r) => r.includes("again")) && rows.some((r) => r.includes("done")) ? rows : null;
  }, ui.suggest_row);
  check(labels_offered !== null, "completion in a branch target offers the labels");
  await page.keyboard.press("Escape");

  // Assemble on a good source writes the command line's image, byte for byte.
  await page.evaluate((selector) => [...document.querySelectorAll(selector)].find((r) => r.textContent.includes("sum.s")).click(),
                      ui.explorer_row);
  await until(page, (s) => [...document.querySelectorAll(s)].some((l) => l.textContent.includes("Sums the five words")) || null, ui.editor_line);
  source_lines = readFileSync(join(workspace, "sum.s"), "utf8").split("\n");
  await place("table($a1)", "lw");
  await palette(page, "Assemble: Assemble");
  for (let waited = 0; waited < 20000 && !existsSync(join(workspace, "sum.hex")); waited += 200)
    await sleep(200);
  const expected_dir = join(run, "expected");
  execFileSync("mkdir", ["-p", expected_dir]);
  copyFileSync(join(workspace, "sum.s"), join(expected_dir, "sum.s"));
  native(["sum.s"], expected_dir);
  check(existsSync(join(workspace, "sum.hex"))
        && readFileSync(join(workspace, "sum.hex")).equals(readFileSync(join(expected_dir, "sum.hex"))),
        "Assemble writes sum.hex byte for byte as the command line does");

  // Show listing opens the command line's listing beside the source, at the cursor's line.
  native(["-l", "sum.lst", "-o", "sum.out", "sum.s"], expected_dir);
  const listing_row = readFileSync(join(expected_dir, "sum.lst"), "utf8").split("\n").find((l) => l.includes("lw   $t0, table($a1)"));
  await place("table($a1)", "lw");
  await palette(page, "Assemble: Show listing");
  const listed = await until(page, (row) => [...document.querySelectorAll(".editor-instance .view-line")]
    .some((l) => l.textContent.replace(/\u00a0/g, " ").trimEnd() === row) || null, listing_row);
  check(listed !== null, "Show listing shows the command line's listing rows");
  const current = await until(page, (row) => [...document.querySelectorAll(".editor-instance .view-overlays .current-line")]
    .length > 0 || null, listing_row);
  check(current !== null, "the listing beside follows the cursor");
} catch (error) {
  failures.push(String(error));
  console.log(error);
  await (await browser.pages()).at(-1)?.screenshot({ path: join(run, "failure.png") }).catch(() => {});
} finally {
  await close();
  await server.close();
}
check(outside.length === 0, `no request leaves 127.0.0.1${outside.length ? ": " + outside.slice(0, 5).join(" ") : ""}`);
if (failures.length > 0) {
  console.log(`${failures.length} checks failed; code-server's logs are in ${join(run, "code-server", "data", "logs")}`);
  process.exit(1);
}
rmSync(run, { recursive: true, force: true });
console.log("the extension works in code-server");
