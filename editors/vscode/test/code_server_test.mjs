// The extension in a real VS Code: code-server with the built .vsix, in
// headless Chromium. A folder holds a program with an error and a warning
// and a good one; the test checks what a student sees: squiggles under the
// right tokens, the Problems panel with codes and notes, hovers, completion,
// go to definition, rename, a quick fix, the grammar's colours, and the
// Assemble, Show listing and Show image commands, whose outputs are
// compared with the native command line's; then the extended language,
// switched on in the settings editor, for the server and the commands. A
// second VS Code starts with warnings off, the extended language on and a
// native assemble-lsp as the server. Every request the pages make must go
// to 127.0.0.1 (run.sh runs this in a network namespace of its own as
// well).
//
//   node code_server_test.mjs CODE_SERVER_DIR EXTENSION.vsix NATIVE_BUILD_DIR
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, realpathSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { check, code_server_runner, finish, go_to_line, open_palette, sleep, test_settings, ui, until } from "./code_server.mjs";

const require = createRequire(import.meta.url);
const { show_image_text } = require("../src/display.js");
// The image formats of the core's table, as the build wrote them.
const image_formats = require("../dist/image_formats.json");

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
// Good in the extended language; in the base language .equ is unknown and
// COUNT*2 an undefined label.
const extended_program = [
  "; Constants and expressions, in the extended language.",
  ".equ COUNT, 3",
  "start:  addi $t0, $zero, COUNT*2",
  "        addi $t1, $zero, 0x1F & 7",
  "loop:   beq  $t0, $t1, done",
  "        addi $t1, $t1, 1",
  "        beq  $zero, $zero, loop",
  "done:   halt",
  ".dw (COUNT << 4) | 0b101",
  "",
].join("\n");
writeFileSync(join(workspace, "ext.s"), extended_program);
// The command line's outputs, made from copies of the sources.
const expected_dir = join(run, "expected");
mkdirSync(expected_dir);
// For the second VS Code: an error, and a warning at both levels.
const second_workspace = join(run, "second");
mkdirSync(second_workspace);
writeFileSync(join(second_workspace, "ext.s"), extended_program);
writeFileSync(join(second_workspace, "warn.s"), [
  "start:  addi $t0, $zero, 3",
  "start:  add  $t0, $t0, $t9",
  "        halt",
  "",
].join("\n"));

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

/// True when the hover on `token` of the line holding `line_text` comes to
/// show `expected`.
async function hover_shows(page, line_text, token, expected) {
  const at = await box(page, line_text, token);
  await page.mouse.move(at.x - 1, at.y);
  await page.mouse.move(at.x, at.y);
  const shown = await until(page, (s) => {
    const hover = document.querySelector(s.hover);
    return hover !== null && hover.textContent.includes(s.expected) ? hover.textContent : null;
  }, { hover: ui.hover, expected });
  await page.mouse.move(5, 5);
  await page.keyboard.press("Escape");
  await sleep(300);
  return shown !== null;
}

/// Puts the cursor `offset` characters into `token` on the line that holds
/// `line_text`, with Go to Line (line:column), which clicks could miss by
/// the width of an inlay hint.
async function place(page, line_text, token, offset = 1) {
  const at = await box(page, line_text, token);
  await page.mouse.click(at.right + 2, at.y);
  const line = (await editor_text(page)).split("\n").findIndex((l) => l.includes(line_text)) + 1;
  await go_to_line(page, line, program_line(line_text).indexOf(token) + offset);
}

async function palette(page, title) {
  await open_palette(page, title);
  await until(page, (s) => [...document.querySelectorAll(s.row)].some((r) => r.textContent.includes(s.title)),
              { row: ui.quick_input_row, title });
  await sleep(300);
  await page.keyboard.press("Enter");
}

/// Runs Assemble with the cursor on `token` of the line holding
/// `line_text`, and waits (up to 20 s) for the image `output` to appear.
async function assemble_in_editor(page, output, line_text, token) {
  await place(page, line_text, token);
  await palette(page, "Assemble: Assemble");
  for (let waited = 0; waited < 20000 && !existsSync(output); waited += 200)
    await sleep(200);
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

/// The command line's diagnostics (json) of `file` in `cwd`, with `options`.
function native_diagnostics(file, cwd, options = []) {
  try {
    execFileSync(join(native_build, "assemble"), [...options, "--max-errors=0", "--error-format=json", "-o", "/dev/null", file],
                 { cwd, stdio: ["ignore", "ignore", "pipe"] });
    return [];
  } catch (failed) {
    return JSON.parse(failed.stderr.toString());
  }
}

/// The image of `file` (in `cwd`) in `format`, as the command line writes it.
function native_image(file, cwd, format, options = []) {
  return execFileSync(join(native_build, "assemble"), [...options, "-f", format, "-o", "-", file], { cwd });
}

async function open_file(page, name, line_text) {
  await page.evaluate((s) => [...document.querySelectorAll(s.row)].find((r) => r.textContent.includes(s.name)).click(),
                      { row: ui.explorer_row, name });
  return until(page, (s) => [...document.querySelectorAll(s.line)].some((l) => l.textContent.replace(/\u00a0/g, " ").includes(s.text)) || null,
               { line: ui.editor_line, text: line_text });
}

/// True when some process below `ancestor` runs the program `program`.
function runs_below(ancestor, program) {
  const parent = (pid) => {
    try {
      // The field after the command's ")" and the state.
      return Number(readFileSync(`/proc/${pid}/stat`, "utf8").replace(/^.*\) \S+ /s, "").split(" ")[0]);
    } catch {
      return 0;
    }
  };
  for (const entry of readdirSync("/proc").filter((e) => /^\d+$/.test(e))) {
    let exe;
    try {
      exe = readlinkSync(`/proc/${entry}/exe`);
    } catch {
      continue;
    }
    if (exe !== program)
      continue;
    for (let pid = Number(entry); pid > 1; pid = parent(pid))
      if (pid === ancestor)
        return true;
  }
  return false;
}

/// The text of the editor of `uri_start` (the start of its document's
/// URI), exactly: copied whole to the clipboard and read back.
async function document_text(page, uri_start) {
  const area = `.monaco-editor[data-uri^="${uri_start}"] textarea`;
  await page.waitForSelector(area, { timeout: 10000 });
  await page.focus(area);
  await page.evaluate(() => navigator.clipboard.writeText(""));
  await page.keyboard.down("Control");
  await page.keyboard.press("a");
  await page.keyboard.press("c");
  await page.keyboard.up("Control");
  for (let waited = 0; waited < 5000; waited += 100) {
    const text = await page.evaluate(() => navigator.clipboard.readText());
    if (text !== "")
      return text;
    await sleep(100);
  }
  return "";
}

/// Clicks the editor tab of the file `name`, which makes its editor the
/// active one.
async function click_tab(page, name) {
  const at = await page.evaluate((s) => {
    const tab = [...document.querySelectorAll(s.tab)].find((t) => t.textContent.includes(s.name));
    const r = tab?.getBoundingClientRect();
    return r ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;
  }, { tab: ui.tab, name });
  if (at !== null)
    await page.mouse.click(at.x, at.y);
  await until(page, (s) => document.querySelector(s.active)?.textContent.includes(s.name) || null,
              { active: ui.active_tab, name }, 5000);
}

/// Picks `name` in the quick pick that is open.
async function pick(page, name) {
  await page.keyboard.type(name);
  await until(page, (s) => [...document.querySelectorAll(s.row)][0]?.textContent.startsWith(s.name) || null,
              { row: ui.quick_input_row, name }, 5000);
  await page.keyboard.press("Enter");
}

/// Sets the boolean setting `key` to `on` in the settings editor, as a
/// user would.
async function set_setting(page, key, on) {
  await page.keyboard.down("Control");
  await page.keyboard.press(",");
  await page.keyboard.up("Control");
  await page.waitForSelector(ui.settings_search, { visible: true, timeout: 10000 });
  await sleep(500);
  await page.keyboard.type(key);
  const checkbox = `${ui.settings_row}[data-key="${key}"] ${ui.settings_checkbox}`;
  await page.waitForSelector(checkbox, { visible: true, timeout: 10000 });
  if ((await page.$eval(checkbox, (c) => c.getAttribute("aria-checked"))) !== String(on))
    await page.click(checkbox);
  const set = await until(page, (s) => document.querySelector(s.checkbox)?.getAttribute("aria-checked") === s.on || null,
                          { checkbox, on: String(on) }, 5000);
  return set !== null;
}

const settings = {
  ...test_settings,
  // The colours tested are the grammar's, not the server's semantic ones.
  "editor.semanticHighlighting.enabled": false,
};

/// Starts code-server on `folder` with `user_settings` over the test's,
/// opens it in Chromium and runs `body(page, server)`; a failure is one.
const start_code_server_run = code_server_runner(install_dir, vsix, run);
const in_code_server = (name, folder, user_settings, body) => start_code_server_run(name, folder, { ...settings, ...user_settings }, body);

await in_code_server("code-server", workspace, {}, async (page) => {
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
                                         ["$t1, done", "done", "Label done: address 0x0005 (5)"]])
    check(await hover_shows(page, line, token, expected), `hover on ${token} says "${expected}"`);

  // Assemble with an error writes nothing, and lists the error.
  await place(page, "addi $t0", "addi");
  await palette(page, "Assemble: Assemble");
  const refused = await until(page, () => document.querySelector(".statusbar")?.textContent.includes("not assembled") || null, null);
  check(refused !== null && !existsSync(join(workspace, "prog.hex")), "Assemble on a source with an error writes nothing");

  // F12 on a reference goes to the label's line.
  await place(page, "$t1, done", "done", 3);
  await page.keyboard.press("F12");
  const went = await until(page, (s) => document.querySelector(s)?.textContent.includes("Ln 7") || null, ui.cursor_position);
  check(went !== null, "F12 on done goes to line 7, where done is defined");

  // A quick fix: 0x10, which reads as 0, written as the 16 it was meant to be.
  const fix_title = "Write 0x10 as 16";
  await place(page, "addi $t0, $zero, 0x10", "0x10", 2);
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
  await place(page, "loop:", "loop", 3);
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
  await place(page, "done:   halt", "halt", 5);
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
  await assemble_in_editor(page, join(workspace, "sum.hex"), "table($a1)", "lw");
  copyFileSync(join(workspace, "sum.s"), join(expected_dir, "sum.s"));
  native(["sum.s"], expected_dir);
  check(existsSync(join(workspace, "sum.hex"))
        && readFileSync(join(workspace, "sum.hex")).equals(readFileSync(join(expected_dir, "sum.hex"))),
        "Assemble writes sum.hex byte for byte as the command line does");

  // Show listing opens the command line's listing beside the source, at the cursor's line.
  native(["-l", "sum.lst", "-o", "sum.out", "sum.s"], expected_dir);
  const listing_row = readFileSync(join(expected_dir, "sum.lst"), "utf8").split("\n").find((l) => l.includes("lw   $t0, table($a1)"));
  await place(page, "table($a1)", "lw");
  await palette(page, "Assemble: Show listing");
  const listed = await until(page, (row) => [...document.querySelectorAll(".editor-instance .view-line")]
    .some((l) => l.textContent.replace(/\u00a0/g, " ").trimEnd() === row) || null, listing_row);
  check(listed !== null, "Show listing shows the command line's listing rows");
  const current = await until(page, (row) => [...document.querySelectorAll(".editor-instance .view-overlays .current-line")]
    .length > 0 || null, listing_row);
  check(current !== null, "the listing beside follows the cursor");

  // Show image, in each format: the text shown is the command line's
  // image (a binary one as rows of bytes in hexadecimal).
  for (const { name: format, extension } of image_formats) {
    await click_tab(page, "sum.s");
    await palette(page, "Assemble: Show image");
    await page.waitForSelector(ui.quick_input, { visible: true });
    await pick(page, format);
    const expected = show_image_text(native_image("sum.s", expected_dir, format));
    const shown = await document_text(page, `assemble-image:/sum${extension}`);
    check(shown === expected, `Show image in ${format} shows the command line's image, byte for byte`);
  }

  // The extended language: off, .equ is unknown; switched on in the
  // settings editor, the server reads the open source again.
  // The listing and images beside are closed first.
  await click_tab(page, "sum.s");
  await palette(page, "View: Close Editors in Other Groups");
  await open_file(page, "ext.s", ".equ COUNT");
  const base_errors = await until(page, (s) => document.querySelectorAll(s).length > 0 || null, ui.squiggle_error);
  check(base_errors !== null && native_diagnostics("ext.s", workspace).some((d) => d.severity === "error"),
        "without the extended language, ext.s has errors, in the editor as on the command line");
  check(await set_setting(page, "assemble.extended", true), "the settings editor switches assemble.extended on");
  await click_tab(page, "ext.s");
  const clean = await until(page, (s) => document.querySelector(s.line) !== null && document.querySelector(s.error) === null
                                         && document.querySelector(s.warning) === null || null,
                            { line: ui.editor_line, error: ui.squiggle_error, warning: ui.squiggle_warning });
  check(clean !== null && native_diagnostics("ext.s", workspace, ["-W", "--extended"]).length === 0,
        "with assemble.extended on, ext.s has no error or warning, as with --extended");
  source_lines = extended_program.split("\n");
  await assemble_in_editor(page, join(workspace, "ext.hex"), ".equ COUNT", "COUNT");
  copyFileSync(join(workspace, "ext.s"), join(expected_dir, "ext.s"));
  native(["--extended", "ext.s"], expected_dir);
  check(existsSync(join(workspace, "ext.hex")) && existsSync(join(expected_dir, "ext.hex"))
        && readFileSync(join(workspace, "ext.hex")).equals(readFileSync(join(expected_dir, "ext.hex"))),
        "Assemble writes ext.hex byte for byte as assemble --extended does");
  await palette(page, "Assemble: Show listing");
  const extended_listing = await until(page, () => [...document.querySelectorAll(".editor-instance .view-line")]
    .some((l) => l.textContent.replace(/\u00a0/g, " ").includes("Language: extended")) || null, null);
  check(extended_listing !== null, "Show listing gives the extended language's listing");
});

// A second VS Code, set up before it starts: warnings off, the extended
// language on, and the native assemble-lsp as the server.
const native_server = realpathSync(join(native_build, "assemble-lsp"));
await in_code_server("code-server-native", second_workspace, {
  "assemble.warnings": false,
  "assemble.extended": true,
  "assemble.server.path": native_server,
}, async (page, server) => {
  await open_file(page, "warn.s", "start:  add");
  source_lines = readFileSync(join(second_workspace, "warn.s"), "utf8").split("\n");
  const expected = native_diagnostics("warn.s", second_workspace, ["-W", "--extended"]);
  check(expected.some((d) => d.severity === "warning") && expected.some((d) => d.severity === "error"),
        "the command line finds an error and a warning in warn.s");
  const errors = await until(page, (s) => document.querySelectorAll(s).length > 0 || null, ui.squiggle_error);
  const t9 = await box(page, "add  $t0, $t0, $t9", "$t9");
  check(errors !== null && (await squiggles(page, "error")).every((s) => under(s, t9)),
        "with the native server, the error's squiggle is under $t9");
  check(runs_below(server.pid, native_server), "the server running is the native assemble-lsp of assemble.server.path");
  await page.waitForSelector(ui.problems_status, { visible: true, timeout: 20000 });
  await page.click(ui.problems_status);
  const rows = await until(page, (s) => {
    const rows = [...document.querySelectorAll(s)].map((r) => r.textContent);
    return rows.some((r) => r.includes("$t9")) ? rows : null;
  }, ui.problems_row) ?? [];
  console.log("     Problems: " + JSON.stringify(rows));
  const warning = expected.find((d) => d.severity === "warning");
  check(rows.length > 0 && (await squiggles(page, "warning")).length === 0 && !rows.some((r) => r.includes(warning.message)),
        "with assemble.warnings off, neither the editor nor Problems shows the warning");

  // The hover is answered after the document's diagnostics were sent.
  await open_file(page, "ext.s", ".equ COUNT");
  check(await hover_shows(page, "COUNT*2", "COUNT", "Constant COUNT: value 3") && (await squiggles(page, "error")).length === 0,
        "the native server reads the extended language of the settings it started with: COUNT is a constant, no error");
  source_lines = extended_program.split("\n");
  await assemble_in_editor(page, join(second_workspace, "ext.hex"), ".equ COUNT", "COUNT");
  native(["--extended", "-o", join(expected_dir, "ext-second.hex"), "ext.s"], second_workspace);
  check(existsSync(join(second_workspace, "ext.hex")) && existsSync(join(expected_dir, "ext-second.hex"))
        && readFileSync(join(second_workspace, "ext.hex")).equals(readFileSync(join(expected_dir, "ext-second.hex"))),
        "Assemble with the extended language set from the start writes assemble --extended's ext.hex");
});
finish(run, "the extension works in code-server");
