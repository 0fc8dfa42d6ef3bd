// Browser tests of the playground: the built page (web/dist) in headless
// Chromium, typed into as a user would, against the command-line programs
// built natively. What the page shows and downloads must be byte for byte
// what `assemble` writes for the same source and options.
//
//   node test/browser_test.mjs        (from web/, after npm run build)
//
// Settings: ASSEMBLE and DISASSEMBLE, the native programs (default
// build/assemble and build/disassemble at the top of the tree); CHROMIUM,
// the browser; PLAYGROUND_TEST_SECONDS, the time limit of the whole run
// (default 240); PLAYGROUND_SCREENSHOTS, where the screenshots go (default
// web/dist).
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { deflateRawSync } from "node:zlib";
import { launch_browser, serve_folder } from "./browser.mjs";

const web = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const top = resolve(web, "..");
const dist = join(web, "dist");
const assemble = resolve(process.env.ASSEMBLE ?? join(top, "build", "assemble"));
const disassemble = resolve(process.env.DISASSEMBLE ?? join(top, "build", "disassemble"));
const screenshots = resolve(process.env.PLAYGROUND_SCREENSHOTS ?? dist);
const time_limit_seconds = Number(process.env.PLAYGROUND_TEST_SECONDS ?? 240);
// A source of more lines than this is pasted rather than typed in.
const typed_lines_at_most = 200;
const formats = ["hex", "logisim", "readmemh", "mif", "coe", "bin"];
const extensions = { hex: ".hex", logisim: ".img", readmemh: ".mem", mif: ".mif", coe: ".coe", bin: ".bin" };

// ---------------------------------------------------------------------------
// The command line, for the expected bytes.

/// Runs `assemble` on `source` with the page's options and every output
/// asked for; files that a failed run does not write are null.
function run_assemble(source, { format = "hex", warnings = false, warnings_are_errors = false } = {}) {
  const folder = mkdtempSync(join(tmpdir(), "playground-cli-"));
  try {
    writeFileSync(join(folder, "prog.s"), source);
    const args = ["-f", format, "-o", "prog.image", "-l", "prog.lst", "-m", "prog.map"];
    if (warnings)
      args.push("-W");
    if (warnings_are_errors)
      args.push("-Werror");
    const run = spawnSync(assemble, [...args, "prog.s"], { cwd: folder });
    if (run.error)
      throw run.error;
    const file = (name) => (existsSync(join(folder, name)) ? readFileSync(join(folder, name)) : null);
    return {
      status: run.status,
      stderr: run.stderr.toString("utf8"),
      image: file("prog.image"),
      listing: file("prog.lst")?.toString("utf8") ?? null,
      symbol_map: file("prog.map")?.toString("utf8") ?? null,
    };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

/// Every diagnostic of `assemble --max-errors=0 --error-format=json` for
/// `source` (with -W when `warnings`), less the file name, in line order.
function run_diagnostics(source, { warnings = false } = {}) {
  const folder = mkdtempSync(join(tmpdir(), "playground-cli-"));
  try {
    writeFileSync(join(folder, "prog.s"), source);
    const args = ["--max-errors=0", "--error-format=json", "-o", "prog.image", ...(warnings ? ["-W"] : []), "prog.s"];
    const run = spawnSync(assemble, args, { cwd: folder });
    if (run.error)
      throw run.error;
    const text = run.stderr.toString("utf8");
    const list = text.trim() === "" ? [] : JSON.parse(text);
    return in_line_order(list.map(({ file, ...diagnostic }) => diagnostic));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

/// Diagnostics sorted by line and column (the command line reports the
/// unresolved labels last, the server in line order).
function in_line_order(list) {
  return [...list].sort((a, b) => a.line - b.line || a.column - b.column);
}

/// What `disassemble` prints for a hex image.
function run_disassemble(hex_image) {
  const folder = mkdtempSync(join(tmpdir(), "playground-cli-"));
  try {
    writeFileSync(join(folder, "prog.hex"), hex_image);
    const run = spawnSync(disassemble, ["prog.hex"], { cwd: folder, maxBuffer: 1 << 28 });
    return { status: run.status, stdout: run.stdout.toString("utf8") };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// ---------------------------------------------------------------------------
// The page.

/// Clicks into the editor. A click at the middle of a long text, which
/// lies outside the screen, may miss it, so the editor is focused too.
async function focus_editor(page) {
  await page.click(".cm-content");
  await page.evaluate(() => window.playground.view.focus());
}

/// Replaces the editor's text by `text`, entered as text input is (the
/// browser's insertText, what typing, pasting or an input method gives),
/// and waits until the page has assembled it.
async function type_source(page, text) {
  await focus_editor(page);
  await page.keyboard.down("Control");
  await page.keyboard.press("a");
  await page.keyboard.up("Control");
  await page.keyboard.press("Backspace");
  // insertText into an empty editor drops a leading line end; an empty
  // line has no indentation for Enter to copy, so Enter gives it exactly.
  const leading = /^\n*/.exec(text)[0].length;
  for (let i = 0; i < leading; i++)
    await page.keyboard.press("Enter");
  if (text.length > leading)
    await page.keyboard.sendCharacter(text.slice(leading));
  await settled(page, text);
}

/// Replaces the editor's text by `text` as a paste does: the browser's
/// insertText takes minutes over thousands of lines, a paste does not.
async function paste_source(page, text) {
  await focus_editor(page);
  await page.keyboard.down("Control");
  await page.keyboard.press("a");
  await page.keyboard.up("Control");
  await page.evaluate((pasted) => {
    const data = new DataTransfer();
    data.setData("text/plain", pasted);
    window.playground.view.contentDOM.dispatchEvent(
      new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
  await settled(page, text);
}

/// Types `text` in, or pastes it when it is long.
function enter_source(page, text) {
  return (text.split("\n").length > typed_lines_at_most ? paste_source : type_source)(page, text);
}

/// Waits until the editor holds `text`, the page has assembled it and the
/// language server's diagnostics, tokens and fixes of it are shown.
async function settled(page, text) {
  await page.waitForFunction(
    (expected) => {
      const source = window.playground.view.state.doc.toString();
      return source === expected && !window.playground.pending && window.playground.last?.source === source
        && window.playground.served;
    },
    { timeout: 60000, polling: 50 },
    text,
  );
}

async function set_options(page, { format = "hex", warnings = false, warnings_are_errors = false } = {}) {
  await page.select("#format", format);
  for (const [id, wanted] of [["warnings", warnings], ["warnings-are-errors", warnings_are_errors]])
    if ((await page.$eval(`#${id}`, (box) => box.checked)) !== wanted)
      await page.click(`#${id}`);
}

/// What the page shows: the message, the panes, the marked lines (of the
/// lines on the screen, after a move to the top of the text).
async function shown(page) {
  await page.evaluate(() => new Promise((done) => {
    window.playground.view.dispatch({ selection: { anchor: 0 }, scrollIntoView: true });
    requestAnimationFrame(() => requestAnimationFrame(done));
  }));
  return page.evaluate(() => {
    // A pane is formed when its tab is shown: each is shown in turn, then
    // the tab that was shown before, and the focus, are given back.
    const tabs = [...document.querySelectorAll("[role=tab]")];
    const selected = tabs.find((tab) => tab.getAttribute("aria-selected") === "true");
    const focused = document.activeElement;
    const texts = {};
    for (const tab of tabs) {
      tab.click();
      texts[tab.getAttribute("aria-controls")] = document.getElementById(tab.getAttribute("aria-controls")).textContent;
    }
    selected.click();
    focused?.focus();
    const text = (id) => (id in texts ? texts[id] : document.getElementById(id).textContent);
    const view = window.playground.view;
    const marks = [...document.querySelectorAll(".cm-content .cm-line[data-mark]")].map((line) => ({
      line: view.state.doc.lineAt(view.posAtDOM(line)).number,
      kind: line.dataset.mark,
    }));
    // The line numbers coloured beside the marked lines.
    const numbers = [...document.querySelectorAll(".cm-lineNumbers .cm-gutterElement")]
      .filter((number) => /cm-(error|warning)-number/.test(number.className))
      .map((number) => ({ line: Number(number.textContent), kind: /cm-error-number/.test(number.className) ? "error" : "warning" }));
    return {
      numbers,
      message: text("message"),
      listing: text("listing"),
      symbol_map: text("symbols"),
      image: text("image"),
      disassembly: text("disassembly"),
      marks,
      download_disabled: document.getElementById("download").disabled,
      stale: document.getElementById("listing").classList.contains("stale"),
      stale_notice: document.getElementById("stale-notice").hidden ? "" : document.getElementById("stale-notice").textContent,
      assemble_ms: Number(document.getElementById("status").dataset.assembleMs),
    };
  });
}

// ---------------------------------------------------------------------------
// A small runner: each check prints one line; the last line says how it went.

const failures = [];
let passed = 0;

class check_failed extends Error {}

function expect_equal(actual, expected, what) {
  if (actual !== expected) {
    const show = (value) => JSON.stringify(value)?.slice(0, 400);
    throw new check_failed(`${what}:\n      expected ${show(expected)}\n      actual   ${show(actual)}`);
  }
}

function expect_true(condition, what) {
  if (!condition)
    throw new check_failed(what);
}

async function check(name, body) {
  try {
    await body();
    passed++;
    console.log(`ok    ${name}`);
  } catch (error) {
    failures.push(name);
    console.log(`FAIL  ${name}\n      ${error instanceof check_failed ? error.message : error.stack}`);
  }
}

/// The page shows what the command line gives for `source` and `options`.
async function expect_same_as_command_line(page, source, options) {
  const expected = run_assemble(source, options);
  const got = await shown(page);
  expect_equal(got.message, expected.stderr, "message (standard error)");
  if (expected.status === 0) {
    if (options.format !== "bin")
      expect_equal(got.image, expected.image.toString("utf8"), "image");
    expect_equal(got.listing, expected.listing, "listing");
    expect_equal(got.symbol_map, expected.symbol_map, "symbol map");
    expect_equal(got.download_disabled, false, "download offered");
    expect_equal(got.stale, false, "the panes are not dimmed");
  } else {
    expect_equal(expected.image, null, "the command line writes no image on an error");
    // The panes keep the last good assembly, dimmed, or show nothing.
    expect_true(got.stale || got.image + got.listing + got.symbol_map === "", "no output shown undimmed on an error");
    expect_equal(got.download_disabled, true, "no download on an error");
  }
  return { expected, got };
}

// ---------------------------------------------------------------------------
// The cases.

const example_files = readdirSync(join(top, "examples")).filter((name) => name.endsWith(".s")).sort();
const read_example = (name) => readFileSync(join(top, "examples", name), "utf8");

// Errors and warnings: the source, the options, and the lines the page must
// mark (from the messages' line numbers, written out by hand here).
const far_label = "la $t0, far\n" + ".dw 0\n".repeat(4096) + "far: halt\n";
const message_cases = [
  { name: "unknown register", source: "add $t0, $t1, $t3\n", marks: [{ line: 1, kind: "error" }] },
  { name: "error after good lines", source: "noop\nhalt\nfrob $t0\nnoop\n", marks: [{ line: 3, kind: "error" }] },
  { name: "label without its colon", source: "\n\nloop :\n", marks: [{ line: 3, kind: "error" }] },
  { name: "value out of range", source: "noop\n.word 200\n", marks: [{ line: 2, kind: "error" }] },
  { name: "unresolved reference names its line", source: "noop\nbeq $t0, $t0, nowhere\nhalt\n", marks: [{ line: 2, kind: "error" }] },
  { name: "error on a last line without a line end", source: "noop\nlw $t0, 40($a0)", marks: [{ line: 2, kind: "error" }] },
  { name: "tabs in the source keep the listing aligned", source: "start:\tadd\t$t0, $t1, $t2\n\tbeq $t0, $t0, start\t; back\n", marks: [] },
  { name: "empty source", source: "", marks: [] },
  { name: "text after the operands, warnings off", source: ".dw 1, 2, 3\n", marks: [] },
  { name: "text after the operands", source: "noop\n.dw 1, 2, 3\nhalt now\n", options: { warnings: true }, marks: [{ line: 2, kind: "warning" }, { line: 3, kind: "warning" }] },
  { name: "number with characters after its digits", source: "addi $t0, $t0, 0x10\n.dw 12abc\n", options: { warnings: true }, marks: [{ line: 1, kind: "warning" }, { line: 2, kind: "warning" }] },
  { name: "base register without its parenthesis", source: "noop\nlw $t0, 4($sp\n", options: { warnings: true }, marks: [{ line: 2, kind: "warning" }] },
  { name: "label defined again", source: "a: noop\nb: noop\na: halt\n", options: { warnings: true }, marks: [{ line: 3, kind: "warning" }] },
  { name: "label beginning with a digit", source: "1st: noop\n", options: { warnings: true }, marks: [{ line: 1, kind: "warning" }] },
  { name: "la of a label at 4096 or above", source: far_label, options: { warnings: true }, marks: [{ line: 1, kind: "warning" }] },
  { name: "warning and error", source: ".dw 1, 2\nadd $t0\n", options: { warnings: true }, marks: [{ line: 1, kind: "warning" }, { line: 2, kind: "error" }] },
  { name: "warnings are errors", source: "noop\n.dw 1, 2, 3\n", options: { warnings_are_errors: true }, marks: [{ line: 2, kind: "error" }] },
];

// What the highlighter makes of each piece of a line (case free): the
// language server's tokens, and its diagnostics for a name it refuses.
const highlight_cases = [
  { source: "loop:  ADD $T0, $t1, $ZERO ; Sum", tokens: [["loop", "asm-label"], ["ADD", "asm-mnemonic"], ["$T0", "asm-register"], ["$t1", "asm-register"], ["$ZERO", "asm-register"], ["; Sum", "asm-comment"]] },
  { source: "   .DW -3", tokens: [[".DW", "asm-directive"], ["-3", "asm-number"]] },
  { source: "x: .Word 12", tokens: [["x", "asm-label"], [".Word", "asm-directive"], ["12", "asm-number"]] },
  { source: "    beq $t0, $zero, done", tokens: [["beq", "asm-mnemonic"], ["done", "asm-label-reference"]] },
  { source: "    lw $t0, count($sp)", tokens: [["lw", "asm-mnemonic"], ["count", "asm-label-reference"], ["$sp", "asm-register"]] },
  { source: "! a comment line", tokens: [["! a comment line", "asm-comment"]] },
  { source: "# another", tokens: [["# another", "asm-comment"]] },
  { source: "    frob $t3, .dx", tokens: [["frob", "asm-invalid"], ["$t3", "asm-invalid"]] },
  { source: "    add $t3, $t0, $t0", tokens: [["$t3", "asm-invalid"]] },
  { source: "    .dx 1", tokens: [[".dx", "asm-invalid"]] },
  { source: "Halt", tokens: [["Halt", "asm-mnemonic"]] },
  { source: "    la $A0, table", tokens: [["la", "asm-mnemonic"], ["$A0", "asm-register"], ["table", "asm-label-reference"]] },
  // As the assembler reads them: a lone sign is a number, and a '#' after
  // the last operand opens a comment, after a ')' too, while one that
  // begins an operand is part of a label's name.
  { source: "    addi $t0, $t1, -", tokens: [["addi", "asm-mnemonic"], ["-", "asm-number"]] },
  { source: "    add $t0,$t1,$t2 #c", tokens: [["$t2", "asm-register"], ["#c", "asm-comment"]] },
  { source: "    lw $t0, 4($t1)!c", tokens: [["4", "asm-number"], ["$t1", "asm-register"], ["!c", "asm-comment"]] },
  { source: "    beq $t0, $t0, #c", tokens: [["#c", "asm-label-reference"]] },
  { source: "    addi $t0, $t1, 1;c", tokens: [["1", "asm-number"], [";c", "asm-comment"]] },
  { source: "    addi $t0, $t1, +5x", tokens: [["+5x", "asm-number"]] },
];

// Sources whose diagnostics the page must list exactly as
// `assemble --max-errors=0 --error-format=json` gives them (ASCII only, so
// that the page's columns, in UTF-16 units, are the command line's bytes).
const diagnostic_cases = [
  { name: "five different errors", source: "start: add $t0, $t1\nnop\naddi $t0, $t0, 40\nlw $t0, 4($t5)\n.byte 255\nbeq $t0, $t0, strat\n" },
  { name: "errors and warnings", source: ".dw 1, 2, 3\naddi $t0, $t0, 0x10\nlw $t0, 4($sp\nfrob $t0\naddi $t0, $t0, -17\n", options: { warnings: true } },
  { name: "the same, warnings off", source: ".dw 1, 2, 3\naddi $t0, $t0, 0x10\nlw $t0, 4($sp\nfrob $t0\naddi $t0, $t0, -17\n" },
  { name: "operands: a missing comma, one too many, a stray comma", source: "add $t0 $t1, $t2\njalr $ra, $t0, 0\nadd $t0, $t1,\n" },
  { name: "labels: no colon, defined again, undefined twice", source: "loop :\na: noop\na: halt\nbeq $t0, $t0, b\nla $t0, b\n", options: { warnings: true } },
  { name: "a bad line before a branch leaves its offset right", source: "top: frob\n.dw 1\nbeq $t0, $t0, top\nbeq $t0, $t0, far\n" + ".dw 0\n".repeat(20) + "far: halt\n" },
  { name: "tabs and CR LF line ends", source: "\tadd\t$t0, $t1, $t9\r\n\t.word\t300\r\nhalt\r\n" },
  { name: "a program with no problem", source: "noop\nhalt\n", options: { warnings: true } },
];

// The program of the README's picture.
const screenshot_source = `; the sum of 5, 4, 3, 2 and 1
start:  addi $t0, $zero, 5
        add  $t1, $zero, $zero
loop:   add  $t1, $t1, $t0
        addi $t0, $t0, -1
        beq  $t0, $zero, dnoe
        beq  $zero, $zero, loop
done:   sw   $t1, 0($t5)
        nop
        halt
`;

// Quick fixes: the source, the options, and the text after the first fix
// of the first problem is applied.
const fix_cases = [
  { name: "a hexadecimal number that fits", source: "addi $t0, $t0, 0x10\n", options: { warnings: true }, fixed: "addi $t0, $t0, 16\n" },
  { name: "several values after one directive", source: "  .dw 1, 2, 3 ; three\n", options: { warnings: true }, fixed: "  .dw 1\n  .dw 2\n  .dw 3 ; three\n" },
  { name: "a missing ')'", source: "lw $t0, 4($sp\n", options: { warnings: true }, fixed: "lw $t0, 4($sp)\n" },
  { name: "a blank before a label's ':'", source: "loop :\nbeq $t0, $t0, loop\n", fixed: "loop:\nbeq $t0, $t0, loop\n" },
  { name: "did you mean, a mnemonic", source: "nop\nhalt\n", fixed: "noop\nhalt\n" },
  { name: "did you mean, a register", source: "add $t0, $t1, $zer\n", fixed: "add $t0, $t1, $zero\n" },
  { name: "did you mean, a label", source: "loop: noop\nbeq $t0, $t0, lopo\n", fixed: "loop: noop\nbeq $t0, $t0, loop\n" },
];

// Pasted sources with carriage returns: a bare one stays in its line, one
// before a line feed is kept but not drawn. `drawn` counts those shown.
const carriage_return_cases = [
  { source: "halt\rbogus\rnoop\r", drawn: 3 },
  { source: "noop\nadd $t0, $t1, $t2\rjunk\nhalt\n", drawn: 1 },
  { source: "noop\r\nadd $t0, $t1, $t2\r\n\r\nhalt\r\n", drawn: 0 },
];

// The two layouts the page is made for.
const screens = [
  { name: "desktop 1280x800", viewport: { width: 1280, height: 800 } },
  { name: "phone 390x844", viewport: { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 } },
];

/// `source` with its last line replaced by one the assembler refuses.
function with_last_line_wrong(source) {
  const lines = source.replace(/\n$/, "").split("\n");
  lines[lines.length - 1] = "frob $t0";
  return lines.join("\n") + "\n";
}

/// The serious and critical violations axe-core finds on `page`.
async function axe_violations(page) {
  await page.addScriptTag({ content: readFileSync(join(web, "node_modules", "axe-core", "axe.min.js"), "utf8") });
  return page.evaluate(async () => {
    const results = await window.axe.run(document, { resultTypes: ["violations"] });
    return results.violations
      .filter((violation) => violation.impact === "serious" || violation.impact === "critical")
      .map((violation) => ({ id: violation.id, impact: violation.impact, nodes: violation.nodes.slice(0, 3).map((node) => node.target.join(" ")) }));
  });
}

async function main() {
  const limit = setTimeout(() => {
    console.log(`browser tests: FAILED, still running after ${time_limit_seconds} s`);
    process.exit(1);
  }, time_limit_seconds * 1000);
  const started = Date.now();
  for (const program of [assemble, disassemble])
    if (!existsSync(program))
      throw new Error(`${program} is missing: build the native programs first`);
  if (!existsSync(join(dist, "index.html")))
    throw new Error(`${dist} is missing: run npm run build first`);

  const server = await serve_folder(dist);
  const { browser, close } = await launch_browser();
  const downloads = mkdtempSync(join(tmpdir(), "playground-downloads-"));
  try {
    const page = await browser.newPage();
    const outside_requests = [];
    page.on("request", (request) => {
      const url = request.url();
      if (!url.startsWith(server.url) && !url.startsWith("data:") && !url.startsWith("blob:"))
        outside_requests.push(url);
    });
    const page_errors = [];
    page.on("pageerror", (error) => page_errors.push(error.message));
    // The page asks before it replaces edited text: the questions are
    // noted, and answered as `answer.replace` says.
    const dialogs = [];
    const answer = { replace: true };
    page.on("dialog", async (dialog) => {
      dialogs.push(dialog.message());
      await (answer.replace ? dialog.accept() : dialog.dismiss());
    });
    await page.setViewport({ width: 1280, height: 800 });
    await page.goto(server.url, { waitUntil: "load" });
    await page.waitForFunction(() => window.playground?.last, { timeout: 30000 });

    await check("the page opens with the first example assembled", async () => {
      const source = await page.evaluate(() => window.playground.view.state.doc.toString());
      expect_equal(source, read_example("example.s"), "first example in the editor");
      await expect_same_as_command_line(page, source, {});
    });

    for (const name of example_files) {
      for (const options of [{}, { warnings: true }]) {
        await check(`example ${name}${options.warnings ? " with warnings" : ""}: as the command line`, async () => {
          await set_options(page, options);
          const source = read_example(name);
          await enter_source(page, source);
          const { expected, got } = await expect_same_as_command_line(page, source, options);
          expect_equal(expected.status, 0, "the example assembles");
          expect_equal(got.marks.length, 0, "no marked line");
          const disassembly = run_disassemble(expected.image);
          expect_equal(got.disassembly, disassembly.stdout, "disassembly as disassemble prints it");
          if (options.warnings)
            return;
          // The image in every other text format, chosen without retyping.
          for (const format of formats.filter((name) => name !== "hex" && name !== "bin")) {
            await set_options(page, { format });
            await settled(page, source);
            const image = run_assemble(source, { format }).image.toString("utf8");
            expect_equal((await shown(page)).image, image, `${format} image`);
          }
          await set_options(page, {});
        });
      }
    }

    for (const row of message_cases) {
      await check(`message: ${row.name}`, async () => {
        const options = row.options ?? {};
        await set_options(page, options);
        await enter_source(page, row.source);
        const { got } = await expect_same_as_command_line(page, row.source, options);
        expect_equal(JSON.stringify(got.marks), JSON.stringify(row.marks), "marked lines");
        expect_equal(JSON.stringify(got.numbers), JSON.stringify(row.marks), "marked line numbers");
      });
    }

    await check("fixing the text clears the error mark", async () => {
      await set_options(page, {});
      await type_source(page, "noop\nadd $t0, $t1, $t3\nhalt\n");
      expect_equal(JSON.stringify((await shown(page)).marks), JSON.stringify([{ line: 2, kind: "error" }]), "marked before the fix");
      // A click on the message puts the cursor on its line.
      await page.click("#message");
      const cursor_line = await page.evaluate(() => {
        const state = window.playground.view.state;
        return state.doc.lineAt(state.selection.main.head).number;
      });
      expect_equal(cursor_line, 2, "cursor line after a click on the message");
      // Key by key, as a user corrects a typo: to the end of line 2, one
      // character out, the right one in.
      await page.keyboard.down("Control");
      await page.keyboard.press("Home");
      await page.keyboard.up("Control");
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("End");
      await page.keyboard.press("Backspace");
      await page.keyboard.type("2");
      const fixed = "noop\nadd $t0, $t1, $t2\nhalt\n";
      await settled(page, fixed);
      const { got } = await expect_same_as_command_line(page, fixed, {});
      expect_equal(got.marks.length + got.numbers.length, 0, "no mark after the fix");
    });

    await check("typing assembles after a pause, not at every key", async () => {
      await set_options(page, {});
      await type_source(page, "");
      const before = await page.evaluate(() => window.playground.assemblies);
      const typed = "add $t0, $t1, $t2";
      await page.keyboard.type(typed);
      await settled(page, typed);
      const assemblies = (await page.evaluate(() => window.playground.assemblies)) - before;
      expect_true(assemblies >= 1 && assemblies < typed.length, `${assemblies} assemblies for ${typed.length} keys`);
      await expect_same_as_command_line(page, typed, {});
    });

    await check("Tab types a tab character", async () => {
      await set_options(page, {});
      await type_source(page, "");
      await page.keyboard.type("x:");
      await page.keyboard.press("Tab");
      await page.keyboard.type("halt");
      await settled(page, "x:\thalt");
      await expect_same_as_command_line(page, "x:\thalt", {});
    });

    await check("the download is what assemble -f FORMAT writes, for each format", async () => {
      const cdp = await browser.target().createCDPSession();
      await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads, eventsEnabled: true });
      const source = read_example("example.s");
      await choose_example(page, "example.s");
      for (const format of formats) {
        await set_options(page, { format });
        await settled(page, source);
        const name = await page.$eval("#file-name", (field) => field.value);
        expect_equal(name, "example" + extensions[format], `file name for ${format}`);
        const file = await download(page, cdp, downloads);
        expect_equal(file.name, name, `downloaded file name for ${format}`);
        const expected = run_assemble(source, { format });
        expect_true(file.bytes.equals(expected.image), `downloaded ${format} image equals assemble -f ${format}`);
        if (format !== "bin")
          expect_equal((await shown(page)).image, expected.image.toString("utf8"), `shown ${format} image`);
      }
      // A name typed in is the name of the file.
      await page.click("#file-name", { clickCount: 3 });
      await page.keyboard.type("mine.mem");
      await set_options(page, { format: "readmemh" });
      const file = await download(page, cdp, downloads);
      expect_equal(file.name, "mine.mem", "typed file name");
      expect_true(file.bytes.equals(run_assemble(source, { format: "readmemh" }).image), "typed-name download content");
      // A typed name stays through a change of format and of example; an
      // emptied field follows them again.
      await set_options(page, { format: "mif" });
      await choose_example(page, "sum.s");
      expect_equal(await page.$eval("#file-name", (field) => field.value), "mine.mem", "typed name kept");
      await page.click("#file-name", { clickCount: 3 });
      await page.keyboard.press("Backspace");
      await set_options(page, { format: "coe" });
      expect_equal(await page.$eval("#file-name", (field) => field.value), "sum.coe", "name after the field was emptied");
      await set_options(page, {});
      expect_equal(await page.$eval("#file-name", (field) => field.value), "sum.hex", "name follows the format");
      await cdp.detach();
    });

    await check("the largest example assembles in the page", async () => {
      await set_options(page, {});
      const name = "memory.s";
      await choose_example(page, name);
      const source = read_example(name);
      const got = await shown(page);
      const expected_image = readFileSync(join(top, "examples", "expected", "memory.hex"), "utf8");
      expect_equal(got.image.length, 65536 * 5, "65,536 words");
      expect_equal(got.image, expected_image, "image as checked in");
      await expect_same_as_command_line(page, source, {});
      const command_line_at = process.hrtime.bigint();
      run_assemble(source, {});
      const command_line_ms = Number(process.hrtime.bigint() - command_line_at) / 1e6;
      console.log(`      ${name} (65,536 words, ${source.split("\n").length - 1} lines): assembled in ${got.assemble_ms.toFixed(1)} ms in the page`
        + ` (the native assemble with -l and -m, process and files included: ${command_line_ms.toFixed(1)} ms)`);
      // Pasted in whole, as well.
      const pasted_at = Date.now();
      await paste_source(page, source);
      const pasted = await shown(page);
      console.log(`      pasted in: assembled in ${pasted.assemble_ms.toFixed(1)} ms (${Date.now() - pasted_at} ms from the paste to the result)`);
      expect_equal(pasted.image, expected_image, "pasted image as checked in");
      // The cursor's line far down is scrolled into view in the listing
      // and the image.
      for (const pane of ["listing", "image"]) {
        await page.click(`#tab-${pane}`);
        const seen = await page.evaluate(() => new Promise((done) => {
          const view = window.playground.view;
          view.dispatch({ selection: { anchor: view.state.doc.line(60000).from } });
          requestAnimationFrame(() => {
            const pane = document.querySelector(".pane:not([hidden])");
            const box = pane.getBoundingClientRect();
            const marks = [...pane.querySelectorAll(".trace")].map((mark) => mark.getBoundingClientRect());
            done({ marks: marks.length, inside: marks.every((mark) => mark.top >= box.top && mark.bottom <= box.bottom), scrolled: pane.scrollTop });
          });
        }));
        expect_true(seen.marks > 0 && seen.inside && seen.scrolled > 0, `line 60000 traced in view in the ${pane}: ${JSON.stringify(seen)}`);
      }
      // A pane is formed only while its tab is shown: after a change of
      // the last word, the hidden panes hold nothing.
      await page.click("#tab-listing");
      expect_true(source.endsWith(".dw 0\n"), "memory.s ends with a zero word");
      await paste_source(page, source.replace(/\.dw 0\n$/, ".dw 1\n"));
      const hidden = await page.evaluate(() => ["symbols", "image", "disassembly"].map((id) => document.getElementById(id).textContent.length));
      expect_equal(JSON.stringify(hidden), "[0,0,0]", "hidden panes hold no text");
      // One character typed: the time from the pause to the listing shown
      // (printed, not asserted).
      await page.evaluate(() => {
        const view = window.playground.view;
        view.dispatch({ selection: { anchor: view.state.doc.line(1).to } });
      });
      await focus_editor(page);
      await page.evaluate(() => {
        const view = window.playground.view;
        view.dispatch({ selection: { anchor: view.state.doc.line(1).to } });
      });
      for (const [pane, key] of [["listing", "x"], ["image", "y"], ["disassembly", "z"]]) {
        await page.click(`#tab-${pane}`);
        await page.evaluate(() => window.playground.view.focus());
        const before = await page.evaluate(() => window.playground.assemblies);
        await page.keyboard.type(key);
        await page.waitForFunction((count) => window.playground.assemblies > count, { timeout: 20000 }, before);
        const { work, painted } = await page.evaluate(() => new Promise((done) => {
          requestAnimationFrame(() => done({ work: window.playground.update_ms, painted: performance.now() - window.playground.assembled_at }));
        }));
        console.log(`      one character typed into memory.s, the ${pane} pane shown: updated ${work.toFixed(1)} ms after the pause, next frame by ${painted.toFixed(1)} ms`);
        await page.waitForFunction(() => window.playground.served, { timeout: 20000 });
        const served_ms = await page.evaluate(() => window.playground.served_ms);
        console.log(`        the language server's diagnostics and tokens of it shown ${served_ms.toFixed(1)} ms after the pause`);
      }
      await page.click("#tab-listing");
    });

    await check("highlighting of each kind of token, in any letter case", async () => {
      await type_source(page, highlight_cases.map((row) => row.source).join("\n") + "\n");
      for (const [index, row] of highlight_cases.entries()) {
        const spans = await page.evaluate((line_number) => {
          const view = window.playground.view;
          const line = view.domAtPos(view.state.doc.line(line_number).from).node;
          const element = line.nodeType === Node.ELEMENT_NODE ? line.closest(".cm-line") : line.parentElement.closest(".cm-line");
          return [...element.querySelectorAll("span")].map((span) => [span.textContent, span.className]);
        }, index + 1);
        for (const [text, kind] of row.tokens) {
          const span = spans.find(([content]) => content === text);
          expect_true(span !== undefined, `line ${index + 1}: "${text}" is a token of its own (spans: ${JSON.stringify(spans)})`);
          expect_true(span[1].split(" ").includes(kind), `line ${index + 1}: "${text}" is ${kind}, not ${span[1]}`);
        }
      }
    });

    for (const row of diagnostic_cases) {
      await check(`diagnostics as assemble --max-errors=0 --error-format=json gives them: ${row.name}`, async () => {
        const options = row.options ?? {};
        await set_options(page, options);
        // Pasted: typed text input would turn a CR LF into a line end.
        await paste_source(page, row.source);
        // A fault past a line's last character (a missing operand) is
        // marked one column past it; a protocol range ends at the line's
        // end, where a client would put it anyway.
        const lines = row.source.split("\n");
        const expected = run_diagnostics(row.source, options)
          .filter((item) => options.warnings || item.severity !== "warning")
          .map((item) => ({ ...item, end_column: Math.min(item.end_column, lines[item.line - 1].length + 1) }));
        const got = await page_diagnostics(page);
        expect_equal(JSON.stringify(got), JSON.stringify(expected), "diagnostics");
        // Every one is in the Problems list and marks its line, with its
        // notes in the line's message.
        const seen = await shown(page);
        const listed = await page.$$eval("#problems li", (items) => items.map((item) => item.textContent));
        expect_equal(listed.length, expected.length, `rows of the Problems list: ${JSON.stringify(listed)}`);
        for (const [index, item] of expected.entries()) {
          const row_text = listed[index];
          expect_true(row_text.includes(`${item.line}:${item.column} ${item.message}`) && item.notes.every((note) => row_text.includes(note.message)),
            `Problems row ${index} for ${JSON.stringify(item)}: ${row_text}`);
          expect_true(seen.marks.some((mark) => mark.line === item.line && mark.kind === (expected.some((other) => other.line === item.line && other.severity === "error") ? "error" : "warning")),
            `line ${item.line} marked: ${JSON.stringify(seen.marks)}`);
          const title = await line_title(page, item.line);
          expect_true(title.includes(item.message) && item.notes.every((note) => title.includes("note: " + note.message)), `line ${item.line}'s message holds its notes: ${title}`);
        }
        expect_equal(new Set(seen.marks.map((mark) => mark.line)).size, new Set(expected.map((item) => item.line)).size, "no other line marked");
      });
    }

    await check("a click on a problem moves the cursor to its place", async () => {
      await set_options(page, {});
      const source = "noop\nfrob\nhalt\nadd $t0, $t1, $t9\n";
      await type_source(page, source);
      for (const [index, line, column] of [[1, 4, 15], [0, 2, 1]]) {
        await page.click(`#problems li:nth-child(${index + 1}) .go`);
        const cursor = await page.evaluate(() => {
          const state = window.playground.view.state;
          const head = state.selection.main.from;
          const line = state.doc.lineAt(head);
          return { line: line.number, column: head - line.from + 1, focused: window.playground.view.hasFocus };
        });
        expect_equal(JSON.stringify(cursor), JSON.stringify({ line, column, focused: true }), `cursor after a click on problem ${index + 1}`);
      }
    });

    await check("hover: a label's address and defining line, a mnemonic's form", async () => {
      await set_options(page, {});
      await type_source(page, "start: noop\n  beq $t0, $t0, start\nhalt\n");
      for (const [line, column, wanted] of [[2, 18, ["0x0000", "line 1"]], [2, 3, ["beq rA, rB, target", "ACDE"]]]) {
        const text = await hover_text(page, line, column);
        for (const part of wanted)
          expect_true(text.includes(part), `hover at ${line}:${column} names ${part}: ${text}`);
      }
      // The picture of the README: a program with three errors, its
      // Problems list, and a hover.
      await set_options(page, { warnings: true });
      await paste_source(page, screenshot_source);
      const text = await hover_text(page, 7, 29);
      expect_true(text.includes("0x0002"), `hover on loop: ${text}`);
      await page.screenshot({ path: join(screenshots, "playground-problems.png") });
      console.log(`      screenshot: ${join(screenshots, "playground-problems.png")}`);
      await set_options(page, {});
    });

    await check("F12 on a label reference goes to its definition", async () => {
      await set_options(page, {});
      await type_source(page, "noop\nloop: noop\nhalt\n  beq $t0, $t0, loop\n");
      await place_cursor(page, 4, 17);
      await page.keyboard.press("F12");
      await page.waitForFunction(() => {
        const state = window.playground.view.state;
        return state.doc.lineAt(state.selection.main.head).number === 2;
      }, { timeout: 10000 });
    });

    await check("completion: the registers after '$', the labels in a branch target", async () => {
      await set_options(page, {});
      for (const [source, wanted] of [["add $t0, $t1, $", ["$t2", "$zero", "$ra"]], ["here: noop\nthere: halt\nbeq $t0, $t0, ", ["here", "there"]]]) {
        await type_source(page, source);
        await page.keyboard.down("Control");
        await page.keyboard.press("Space");
        await page.keyboard.up("Control");
        await page.waitForSelector(".cm-tooltip-autocomplete li", { timeout: 10000 });
        const options = await page.$$eval(".cm-tooltip-autocomplete li .cm-completionLabel", (labels) => labels.map((label) => label.textContent));
        for (const name of wanted)
          expect_true(options.includes(name), `${name} offered after ${JSON.stringify(source)}: ${JSON.stringify(options)}`);
        await page.keyboard.press("Escape");
      }
    });

    await check("F2 renames a label at its definition and every reference, and says why a name is refused", async () => {
      await set_options(page, {});
      const source = "loop: noop\n  beq $t0, $t0, loop\n  la $t1, loop\nloops: halt\n";
      // The new name, and the text after it (null: refused, the text stays).
      for (const [name, renamed] of [["again", "again: noop\n  beq $t0, $t0, again\n  la $t1, again\nloops: halt\n"], ["loops", null], ["1st", null]]) {
        await type_source(page, source);
        await place_cursor(page, 1, 2);
        await page.keyboard.press("F2");
        await page.waitForSelector(".cm-lsp-rename-panel input[name=name]", { timeout: 10000 });
        await page.click(".cm-lsp-rename-panel input[name=name]", { clickCount: 3 });
        await page.keyboard.type(name);
        await page.keyboard.press("Enter");
        if (renamed !== null) {
          await settled(page, renamed);
          continue;
        }
        await page.waitForSelector(".cm-lsp-message-error", { timeout: 10000 });
        const said = await page.$eval(".cm-lsp-message-error", (message) => message.textContent);
        expect_true(said.includes("Rename"), `why ${name} is refused: ${said}`);
        expect_equal(await page.evaluate(() => window.playground.view.state.doc.toString()), source, `the text after ${name} is refused`);
        await page.click(".cm-lsp-message-error .cm-dialog-close");
      }
    });

    for (const row of fix_cases) {
      await check(`quick fix: ${row.name}`, async () => {
        await set_options(page, row.options ?? {});
        await type_source(page, row.source);
        const fix = await page.$("#problems li .fix");
        expect_true(fix !== null, `a fix is offered: ${JSON.stringify(await page.evaluate(() => window.playground.problems))}`);
        await fix.click();
        await settled(page, row.fixed);
        const left = await page.evaluate(() => window.playground.problems);
        expect_equal(JSON.stringify(left.filter((problem) => problem.line === 1 && problem.kind === "error")), "[]", "the line's error is gone");
      });
    }

    await check("the language reference opens from the page", async () => {
      const href = await page.$eval("a[href$='language.html']", (link) => link.href);
      const reference = await browser.newPage();
      const response = await reference.goto(href);
      expect_equal(response.status(), 200, "status");
      expect_equal(await reference.$eval("h1", (heading) => heading.textContent), "The assembly language", "first heading");
      const tables = await reference.$$eval("table", (found) => found.length);
      expect_true(tables > 0, "tables rendered");
      await reference.close();
    });

    await check("layout at 1280x800: editor and panes side by side, nothing scrolls the page", async () => {
      // As a visitor sees it on coming back to the worked example.
      await choose_example(page, "example.s");
      await page.setViewport({ width: 1280, height: 800 });
      await page.reload({ waitUntil: "load" });
      await page.waitForFunction(() => window.playground?.last, { timeout: 30000 });
      const box = await layout(page);
      expect_true(box.outputs.left >= box.editor.right, `panes beside the editor: ${JSON.stringify(box)}`);
      expect_true(box.editor.height >= 400 && box.outputs.height >= 400, "both tall enough");
      expect_true(box.scroll_width <= 1280 && box.scroll_height <= 800, "no page scroll");
      // The cursor on the first la, traced in the listing.
      await page.evaluate(() => new Promise((done) => {
        const view = window.playground.view;
        view.dispatch({ selection: { anchor: view.state.doc.line(2).from } });
        view.focus();
        requestAnimationFrame(() => requestAnimationFrame(done));
      }));
      await page.screenshot({ path: join(screenshots, "playground-1280x800.png") });
      console.log(`      screenshot: ${join(screenshots, "playground-1280x800.png")}`);
    });

    await check("layout on a phone: one column, nothing wider than the screen", async () => {
      await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
      const box = await layout(page);
      expect_true(box.scroll_width <= 390, `no sideways scroll: ${JSON.stringify(box)}`);
      expect_true(box.outputs.top >= box.editor.bottom, "panes below the editor");
      expect_true(box.editor.height >= 200 && box.outputs.height >= 200, "both usable");
      expect_true(box.controls_right <= 390, "every control on the screen");
      await page.screenshot({ path: join(screenshots, "playground-phone.png") });
      await page.setViewport({ width: 1280, height: 800 });
    });

    await check("a carriage return stays in its line, as for the command line", async () => {
      for (const row of carriage_return_cases) {
        await set_options(page, { warnings: true });
        await paste_source(page, row.source);
        await expect_same_as_command_line(page, row.source, { warnings: true });
        const drawn = await page.evaluate(() => ({
          lines: window.playground.view.state.doc.lines,
          marks: document.querySelectorAll(".cm-content .cm-carriage-return").length,
          text: [...document.querySelectorAll(".cm-content .cm-line")].map((line) => line.textContent).join("\n"),
        }));
        expect_equal(drawn.lines, row.source.split("\n").length, `${JSON.stringify(row.source)}: lines, by line feeds alone`);
        expect_equal(drawn.marks, row.drawn, `${JSON.stringify(row.source)}: carriage returns drawn`);
        expect_true(!drawn.text.includes("\r"), `${JSON.stringify(row.source)}: no raw carriage return in the drawn text`);
      }
      await set_options(page, {});
    });

    await check("Warnings are errors ticks Warnings; unticking Warnings unticks both", async () => {
      await type_source(page, "noop\n.dw 1, 2, 3\n");
      const boxes = () => page.evaluate(() => [document.getElementById("warnings").checked, document.getElementById("warnings-are-errors").checked]);
      await page.click("#warnings-are-errors");
      expect_equal(JSON.stringify(await boxes()), "[true,true]", "after ticking Warnings are errors");
      await settled(page, "noop\n.dw 1, 2, 3\n");
      await expect_same_as_command_line(page, "noop\n.dw 1, 2, 3\n", { warnings: true, warnings_are_errors: true });
      await page.click("#warnings");
      expect_equal(JSON.stringify(await boxes()), "[false,false]", "after unticking Warnings");
      await settled(page, "noop\n.dw 1, 2, 3\n");
      await expect_same_as_command_line(page, "noop\n.dw 1, 2, 3\n", {});
    });

    await check("the output tabs follow the tabs pattern: arrow keys, Home, End and tab panels", async () => {
      const state = () => page.evaluate(() => ({
        selected: [...document.querySelectorAll("[role=tab]")].filter((tab) => tab.getAttribute("aria-selected") === "true").map((tab) => tab.dataset.pane),
        focused: document.activeElement.dataset.pane ?? null,
        tab_stops: [...document.querySelectorAll("[role=tab]")].filter((tab) => tab.tabIndex === 0).map((tab) => tab.dataset.pane),
        shown: [...document.querySelectorAll("[role=tabpanel]")].filter((pane) => !pane.hidden).map((pane) => pane.id),
        labelled: [...document.querySelectorAll("[role=tabpanel]")].every((pane) =>
          document.getElementById(pane.getAttribute("aria-labelledby"))?.getAttribute("aria-controls") === pane.id),
      }));
      await page.click("#tab-listing");
      for (const [key, pane] of [["ArrowRight", "symbols"], ["ArrowRight", "image"], ["End", "disassembly"], ["ArrowRight", "listing"], ["ArrowLeft", "disassembly"], ["Home", "listing"]]) {
        await page.keyboard.press(key);
        const got = await state();
        expect_equal(JSON.stringify(got), JSON.stringify({ selected: [pane], focused: pane, tab_stops: [pane], shown: [pane], labelled: true }), `after ${key}`);
      }
    });

    await check("Esc, then Tab leaves the editor, as the hint beside it says", async () => {
      const hint = await page.$eval("#editor-hint", (element) => element.textContent);
      expect_true(/Esc, then Tab/.test(hint), `hint: ${hint}`);
      await type_source(page, "noop\n");
      await page.keyboard.press("Escape");
      await page.keyboard.press("Tab");
      const focus = await page.evaluate(() => ({
        in_editor: window.playground.view.dom.contains(document.activeElement),
        text: window.playground.view.state.doc.toString(),
      }));
      expect_equal(JSON.stringify(focus), JSON.stringify({ in_editor: false, text: "noop\n" }), "focus left the editor, no tab typed");
    });

    await check("a reload keeps the text and the settings", async () => {
      const source = "; kept\nnoop\n.dw 1, 2\nhalt\n";
      await type_source(page, source);
      await set_options(page, { format: "mif", warnings: true });
      await settled(page, source);
      await page.reload({ waitUntil: "load" });
      await page.waitForFunction(() => window.playground?.last, { timeout: 30000 });
      await settled(page, source);
      const settings = await page.evaluate(() => [document.getElementById("format").value, document.getElementById("warnings").checked, document.getElementById("warnings-are-errors").checked]);
      expect_equal(JSON.stringify(settings), JSON.stringify(["mif", true, false]), "format and warnings after the reload");
      await expect_same_as_command_line(page, source, { format: "mif", warnings: true });
      await set_options(page, {});
    });

    await check("a storage that refuses the text says so in one line, and the text stays", async () => {
      await page.evaluate(() => {
        window.kept_set_item = Storage.prototype.setItem;
        Storage.prototype.setItem = () => { throw new DOMException("full", "QuotaExceededError"); };
      });
      const source = "noop\n; not kept\n";
      await type_source(page, source);
      await page.waitForFunction(() => !document.getElementById("notice").hidden, { timeout: 10000 });
      const refused = await page.$eval("#notice", (line) => ({ shown: !line.hidden, text: line.textContent }));
      await page.evaluate(() => { Storage.prototype.setItem = window.kept_set_item; });
      expect_true(refused.shown && /could not be kept/.test(refused.text) && !refused.text.includes("\n"), `notice: ${JSON.stringify(refused)}`);
      expect_equal(await page.evaluate(() => window.playground.view.state.doc.toString()), source, "the text on screen");
      await type_source(page, source + "halt\n");
      await page.waitForFunction(() => document.getElementById("notice").hidden, { timeout: 10000 });
      // The work is kept a moment after the pane is drawn: the notice may
      // have gone at the keep of an earlier text.
      await page.waitForFunction((text) => JSON.parse(localStorage.getItem("assemble-playground"))?.text === text, { timeout: 10000 }, source + "halt\n").catch(() => {});
      const kept = await page.evaluate(() => JSON.parse(localStorage.getItem("assemble-playground")).text);
      expect_equal(kept, source + "halt\n", "the text is kept once the storage takes it");
    });

    await check("the example menu asks before it replaces edited text, and Ctrl-Z brings the text back", async () => {
      const edited = "; my own work\nnoop\n";
      await type_source(page, edited);
      dialogs.length = 0;
      answer.replace = false;
      const sum = await page.$$eval("#examples option", (options) => options.find((option) => option.textContent === "sum.s").value);
      await page.select("#examples", sum);
      answer.replace = true;
      expect_equal(dialogs.length, 1, "asked once");
      expect_equal(await page.evaluate(() => window.playground.view.state.doc.toString()), edited, "text kept on No");
      expect_true(await page.$eval("#examples", (menu) => menu.selectedOptions[0]?.textContent !== "sum.s"), "the menu does not claim sum.s");
      await choose_example(page, "sum.s");
      expect_equal(dialogs.length, 2, "asked again");
      await focus_editor(page);
      await page.keyboard.down("Control");
      await page.keyboard.press("z");
      await page.keyboard.up("Control");
      await settled(page, edited);
      // An example not edited since it was chosen is replaced unasked.
      await choose_example(page, "sum.s");
      await choose_example(page, "walk.s");
      expect_equal(dialogs.length, 3, "asked for the undone text only");
    });

    await check("Open and a dropped file load its bytes as they are; Save downloads the source under its name", async () => {
      const cdp = await browser.target().createCDPSession();
      await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads, eventsEnabled: true });
      const folder = mkdtempSync(join(tmpdir(), "playground-open-"));
      try {
        const opened = "noop\r\nadd $t0, $t1, $t2\rjunk\r\nhalt\n";
        writeFileSync(join(folder, "mine.s"), opened);
        const input = await page.$("#open-file");
        await input.uploadFile(join(folder, "mine.s"));
        await settled(page, opened);
        await expect_same_as_command_line(page, opened, {});
        expect_equal(await page.$eval("#file-name", (field) => field.value), "mine.hex", "image name after the opened file");
        const dropped = "; dropped\r\nhalt\r";
        await page.evaluate((text) => {
          const data = new DataTransfer();
          data.items.add(new File([text], "dropped.s", { type: "text/plain" }));
          const target = window.playground.view.contentDOM;
          const box = target.getBoundingClientRect();
          target.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true, clientX: box.left + 5, clientY: box.top + 5 }));
        }, dropped);
        await settled(page, dropped);
        await expect_same_as_command_line(page, dropped, {});
        const file = await download_by(page, cdp, downloads, "#save");
        expect_equal(file.name, "dropped.s", "saved name");
        expect_true(file.bytes.equals(Buffer.from(dropped)), "saved bytes are the text's");
      } finally {
        rmSync(folder, { recursive: true, force: true });
        await cdp.detach();
      }
    });

    await check("a copied link, opened in a fresh page, gives the same program, settings and image", async () => {
      for (const [source, options] of [["x: la $t0, x\r\n.dw 1, 2 ; é\nhalt\n", { format: "readmemh", warnings: true }], [read_example("memory.s"), {}]]) {
        await paste_source(page, source);
        await set_options(page, options);
        await settled(page, source);
        const link = await copy_link(page);
        console.log(`      link for ${source.length} characters of source: ${link.length} characters`);
        const context = await browser.createBrowserContext();
        try {
          const fresh = await context.newPage();
          await fresh.goto(link, { waitUntil: "load" });
          await fresh.waitForFunction(() => window.playground?.last, { timeout: 30000 });
          await settled(fresh, source);
          await expect_same_as_command_line(fresh, source, options);
          const fragment = await fresh.evaluate(() => location.hash);
          expect_equal(fragment, "", "the fragment is dropped once opened");
        } finally {
          await context.close();
        }
      }
      await set_options(page, {});
    });

    await check("a link opened over edited text asks first", async () => {
      await type_source(page, "noop\n; edited\n");
      const link = await copy_link(page);
      await type_source(page, "noop\n; edited again\n");
      await page.evaluate(() => window.history.replaceState(null, "", location.href.replace(/#.*$/, "")));
      dialogs.length = 0;
      answer.replace = false;
      await page.goto(link, { waitUntil: "load" });
      await page.waitForFunction(() => window.playground?.last && location.hash === "", { timeout: 30000 });
      answer.replace = true;
      expect_equal(dialogs.length, 1, "asked");
      await settled(page, "noop\n; edited again\n");
      await page.goto(link, { waitUntil: "load" });
      await page.waitForFunction(() => window.playground?.last && location.hash === "", { timeout: 30000 });
      await settled(page, "noop\n; edited\n");
    });

    await check("a corrupt or too long fragment gets one line, and the local text stays", async () => {
      const kept = "noop\n; local\n";
      await type_source(page, kept);
      const packed = (bytes) => deflateRawSync(bytes).toString("base64url");
      const fragments = [
        ["#p=not*base64", "corrupt"],
        ["#p=AAAAAAAA", "corrupt"],
        ["#p=" + packed(Buffer.from("no settings line")), "corrupt"],
        ["#p=" + packed(Buffer.from('{"format":"hex"}\nhalt\n')).slice(0, -6), "corrupt"],
        ["#p=" + packed(Buffer.alloc(20 * 1024 * 1024, 0x20)), "too long"],
      ];
      for (const [fragment, why] of fragments) {
        await page.goto("about:blank");
        await page.goto(server.url + fragment, { waitUntil: "load" });
        await page.waitForFunction(() => window.playground?.last && !document.getElementById("notice").hidden, { timeout: 30000 });
        const line = await page.$eval("#notice", (element) => element.textContent);
        const where = `${fragment.slice(0, 40)}: ${line}`;
        expect_true(line.includes("could not be opened") && line.includes(why) && !line.includes("\n"), `one line saying why, ${where}`);
        await settled(page, kept);
      }
    });

    await check("the cursor's line is traced to its listing rows and image words; a click goes back to its line", async () => {
      await set_options(page, {});
      const source = read_example("example.s");
      await choose_example(page, "example.s");
      const listing = run_assemble(source, {}).listing.split("\n");
      // A line: its listing rows, by their first characters, and the
      // addresses of its words (an la makes six).
      const rows = [
        { line: 2, listing: [listing[1], listing[2]], words: [0, 1, 2, 3, 4, 5] },
        { line: 3, listing: [listing[3]], words: [] },
        { line: 4, listing: [listing[4]], words: [6] },
        { line: 16, listing: [listing[16], listing[17]], words: [17, 18, 19, 20, 21, 22] },
        { line: 19, listing: [listing[20]], words: [25] },
      ];
      for (const pane of ["listing", "image"]) {
        await page.click(`#tab-${pane}`);
        for (const row of rows) {
          await page.evaluate((line) => {
            const view = window.playground.view;
            view.dispatch({ selection: { anchor: view.state.doc.line(line).from } });
          }, row.line);
          const traced = await traced_in(page, pane);
          const expected = pane === "listing" ? row.listing : row.words;
          expect_equal(JSON.stringify(traced), JSON.stringify(expected), `line ${row.line} in the ${pane}`);
        }
        // A click on a row or a word puts the cursor on its line.
        for (const row of rows.filter((row) => row.words.length > 0)) {
          const target = pane === "listing" ? { row: listing.indexOf(row.listing[row.listing.length - 1]) } : { word: row.words[row.words.length - 1] };
          const point = await point_in(page, pane, target);
          await page.mouse.click(point.x, point.y);
          const line = await page.evaluate(() => {
            const state = window.playground.view.state;
            return state.doc.lineAt(state.selection.main.head).number;
          });
          expect_equal(line, row.line, `cursor line after a click in the ${pane} on ${JSON.stringify(target)}`);
        }
      }
      await page.click("#tab-listing");
    });

    await check("the cursor's line is traced among the image's words in every text format; a click on a word goes to its line", async () => {
      const source = read_example("example.s");
      await choose_example(page, "example.s");
      await page.click("#tab-image");
      const words = run_assemble(source, {}).image.toString("utf8").trim().split(" ");
      for (const format of ["logisim", "readmemh", "mif", "coe"]) {
        await set_options(page, { format });
        await settled(page, source);
        for (const [line, addresses] of [[2, [0, 1, 2, 3, 4, 5]], [16, [17, 18, 19, 20, 21, 22]], [20, [26]], [3, []]]) {
          await page.evaluate((number) => {
            const view = window.playground.view;
            view.dispatch({ selection: { anchor: view.state.doc.line(number).from } });
          }, line);
          const traced = await traced_tokens(page);
          expect_equal(JSON.stringify(traced.map(({ text }) => text)), JSON.stringify(addresses.map((address) => words[address])), `${format}: words of line ${line}`);
        }
        // The last word of line 16, clicked from line 1.
        await page.evaluate(() => {
          const view = window.playground.view;
          view.dispatch({ selection: { anchor: 0 } });
          view.dispatch({ selection: { anchor: view.state.doc.line(16).from } });
        });
        const [, , , , , last] = await traced_tokens(page);
        await page.evaluate(() => window.playground.view.dispatch({ selection: { anchor: 0 } }));
        await page.mouse.click(last.x, last.y);
        const cursor = await page.evaluate(() => window.playground.view.state.doc.lineAt(window.playground.view.state.selection.main.head).number);
        expect_equal(cursor, 16, `${format}: the line of a clicked word`);
      }
      await set_options(page, {});
      await page.click("#tab-listing");
    });

    await check("while the text has an error, the panes keep the last good assembly, dimmed", async () => {
      await set_options(page, {});
      const good = read_example("sum.s");
      await choose_example(page, "sum.s");
      const expected = run_assemble(good, {});
      const broken = good + "frob $t0\n";
      await type_source(page, broken);
      const { got } = await expect_same_as_command_line(page, broken, {});
      expect_equal(got.stale, true, "dimmed");
      expect_equal(got.listing, expected.listing, "listing of the good text");
      expect_equal(got.symbol_map, expected.symbol_map, "symbol map of the good text");
      expect_equal(got.image, expected.image.toString("utf8"), "image of the good text");
      expect_equal(got.disassembly, run_disassemble(expected.image).stdout, "disassembly of the good text");
      expect_true(/last assembled/.test(got.stale_notice), `a line says where they come from: ${got.stale_notice}`);
      await type_source(page, good);
      const fixed = await shown(page);
      expect_equal(JSON.stringify([fixed.stale, fixed.stale_notice]), JSON.stringify([false, ""]), "not dimmed once fixed");
    });

    await check("a reload works offline, from the service worker's copy", async () => {
      const own = await serve_folder(dist);
      const context = await browser.createBrowserContext();
      try {
        const offline = await context.newPage();
        await offline.goto(own.url, { waitUntil: "load" });
        await offline.waitForFunction(() => window.playground?.last, { timeout: 30000 });
        await offline.waitForFunction(async () => (await navigator.serviceWorker.ready) && navigator.serviceWorker.controller !== null, { timeout: 30000 });
        await own.close();
        const refused = await fetch(own.url).then(() => false, () => true);
        expect_true(refused, "the server is gone");
        await offline.reload({ waitUntil: "load" });
        await offline.waitForFunction(() => window.playground?.last, { timeout: 30000 });
        const source = read_example("example.s");
        await settled(offline, source);
        await expect_same_as_command_line(offline, source, {});
      } finally {
        await context.close();
        await own.close().catch(() => {});
      }
    });

    for (const screen of screens) {
      await check(`${screen.name}: the message is on the screen for a 21-line and a 65,536-line program, each box scrolls inside`, async () => {
        await page.setViewport(screen.viewport);
        await set_options(page, {});
        for (const source of [with_last_line_wrong(read_example("example.s")), with_last_line_wrong(read_example("memory.s"))]) {
          await paste_source(page, source);
          const lines = source.split("\n").length;
          const got = await page.evaluate(() => {
            const rect = (element) => element.getBoundingClientRect().toJSON();
            const scroller = window.playground.view.scrollDOM;
            return {
              message: rect(document.getElementById("message")),
              message_text: document.getElementById("message").textContent,
              editor: rect(document.getElementById("editor")),
              outputs: rect(document.querySelector(".outputs")),
              editor_scrolls: scroller.scrollHeight > scroller.clientHeight,
              page_height: document.scrollingElement.scrollHeight,
              page_width: document.scrollingElement.scrollWidth,
            };
          });
          const { width, height } = screen.viewport;
          const where = `${lines} lines: ${JSON.stringify(got)}`;
          expect_true(/^Line \d+: /.test(got.message_text), `an error message is shown, ${where}`);
          expect_true(got.message.top >= 0 && got.message.bottom <= height && got.message.height > 0, `message on the screen, ${where}`);
          expect_true(got.page_height <= height && got.page_width <= width, `the page does not scroll, ${where}`);
          for (const box of [got.editor, got.outputs])
            expect_true(box.top >= 0 && box.bottom <= height && box.height >= 100, `editor and panes within the screen, ${where}`);
          if (lines > 1000)
            expect_true(got.editor_scrolls, `the editor scrolls inside, ${where}`);
        }
      });

      await check(`${screen.name}: the listing pane scrolls sideways to the end of a long row`, async () => {
        await page.setViewport(screen.viewport);
        const source = "noop ; " + "long comment ".repeat(30) + "END\nhalt\n";
        await type_source(page, source);
        await page.click("#tab-listing");
        const got = await page.evaluate(() => {
          const pane = document.getElementById("listing");
          pane.scrollLeft = pane.scrollWidth;
          const text = pane.firstChild.firstChild;
          const end = text.data.indexOf("END");
          const range = document.createRange();
          range.setStart(text, end);
          range.setEnd(text, end + 3);
          return { end: range.getBoundingClientRect().toJSON(), pane: pane.getBoundingClientRect().toJSON(), scroll_left: pane.scrollLeft };
        });
        expect_true(got.scroll_left > 0, `the pane scrolled: ${JSON.stringify(got)}`);
        expect_true(got.end.left >= got.pane.left && got.end.right <= got.pane.right, `the row's end is in view: ${JSON.stringify(got)}`);
      });

      await check(`${screen.name}: the hex image wraps between words, each row after its first word's address`, async () => {
        await page.setViewport(screen.viewport);
        await set_options(page, {});
        await choose_example(page, "memory.s");
        await page.click("#tab-image");
        await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
        for (const end of ["top", "bottom"]) {
          const got = await page.evaluate((at_bottom) => {
            const pane = document.getElementById("image");
            pane.scrollTop = at_bottom ? pane.scrollHeight : 0;
            const pane_box = pane.getBoundingClientRect();
            const rows = [...pane.querySelectorAll(".image-row")];
            const shown = rows.map((row, index) => ({ row, index, box: row.getBoundingClientRect() }))
              .filter(({ box }) => box.bottom > pane_box.top && box.top < pane_box.bottom);
            const line_height = parseFloat(getComputedStyle(pane).lineHeight);
            return {
              words_per_row: rows[0].textContent.length / 5,
              rows: rows.length,
              shown: shown.map(({ row, index, box }) => ({
                index,
                address: row.dataset.address,
                text: row.textContent,
                one_line: box.height <= line_height + 0.5,
                within: box.right <= pane_box.right,
                before: getComputedStyle(row, "::before").content,
              })),
            };
          }, end === "bottom");
          expect_true(got.words_per_row >= 1 && got.rows === Math.ceil(65536 / got.words_per_row), `rows of whole words: ${got.words_per_row} a row, ${got.rows} rows`);
          expect_true(got.shown.length > 5, `rows in view at the ${end}: ${got.shown.length}`);
          for (const row of got.shown) {
            const where = `row ${row.index} at the ${end}: ${JSON.stringify(row)}`;
            expect_equal(row.address, (row.index * got.words_per_row).toString(16).toUpperCase().padStart(4, "0"), `address, ${where}`);
            expect_true(/^([0-9A-F]{4} )+$/.test(row.text) && row.text.length <= got.words_per_row * 5, `whole words, ${where}`);
            expect_true(row.one_line && row.within, `one line within the pane, ${where}`);
            expect_equal(row.before, JSON.stringify(row.address), `the address drawn before the row, ${where}`);
          }
        }
        const expected_image = readFileSync(join(top, "examples", "expected", "memory.hex"), "utf8");
        expect_equal((await shown(page)).image, expected_image, "the pane's text is the image");
        await page.click("#tab-listing");
      });

      await check(`${screen.name}: no serious or critical accessibility violation on the page or the language reference`, async () => {
        await page.setViewport(screen.viewport);
        // Warnings and an error, so that marked lines and the message are
        // checked too.
        await set_options(page, { warnings: true });
        await type_source(page, "noop\n.dw 1, 2, 3 ; three\nfrob\n");
        const in_page = await axe_violations(page);
        await set_options(page, {});
        const reference = await browser.newPage();
        await reference.setViewport(screen.viewport);
        await reference.goto(server.url + "language.html", { waitUntil: "load" });
        const in_reference = await axe_violations(reference);
        await reference.close();
        await page.bringToFront();
        expect_equal(JSON.stringify(in_page), "[]", "page: serious or critical violations");
        expect_equal(JSON.stringify(in_reference), "[]", "language reference: serious or critical violations");
      });
    }

    await check("opened as a file, the page says that it must be served, and how", async () => {
      const opened = await browser.newPage();
      await opened.goto("file://" + join(dist, "index.html"), { waitUntil: "load" });
      const line = await opened.$eval("#served", (element) => ({ text: element.textContent, shown: !element.hidden && element.getBoundingClientRect().height > 0 }));
      await opened.close();
      expect_true(line.shown, "the line is shown");
      const command = `python3 -m http.server --bind 127.0.0.1 -d '${dist}/' 8000`;
      expect_true(line.text.includes("must be served") && line.text.includes(command), `line: ${line.text}`);
    });

    await check("the page loaded nothing from outside its folder and raised no error", async () => {
      expect_equal(JSON.stringify(outside_requests), "[]", "requests outside the static folder");
      expect_equal(JSON.stringify(page_errors), "[]", "page errors");
    });
  } finally {
    await close();
    await server.close();
    rmSync(downloads, { recursive: true, force: true });
    clearTimeout(limit);
  }
  const seconds = ((Date.now() - started) / 1000).toFixed(1);
  if (failures.length > 0) {
    console.log(`browser tests: FAILED, ${failures.length} of ${passed + failures.length} checks failed (${seconds} s)`);
    process.exit(1);
  }
  console.log(`browser tests: all ${passed} checks passed (${seconds} s)`);
}

/// The page's problems, in the shape of the command line's json diagnostics.
async function page_diagnostics(page) {
  const problems = await page.evaluate(() => window.playground.problems);
  return in_line_order(problems.map((problem) => ({
    line: problem.line,
    column: problem.column,
    end_column: problem.end_column,
    severity: problem.kind,
    code: problem.code,
    message: problem.message,
    notes: problem.notes,
  })));
}

/// The message (title) of marked line `line`, or "".
async function line_title(page, line) {
  return page.evaluate((number) => {
    const view = window.playground.view;
    view.dispatch({ selection: { anchor: view.state.doc.line(number).from }, scrollIntoView: true });
    const found = [...document.querySelectorAll(".cm-content .cm-line[data-mark]")]
      .find((element) => view.state.doc.lineAt(view.posAtDOM(element)).number === number);
    return found?.title ?? "";
  }, line);
}

/// Puts the cursor at `line`, `column` (1-based) and focuses the editor.
async function place_cursor(page, line, column) {
  await page.evaluate((number, at) => {
    const view = window.playground.view;
    view.dispatch({ selection: { anchor: view.state.doc.line(number).from + at - 1 }, scrollIntoView: true });
    view.focus();
  }, line, column);
}

/// Moves the pointer over `line`, `column` and resolves to the hover
/// tooltip's text.
async function hover_text(page, line, column) {
  await page.mouse.move(1, 1);
  await page.waitForFunction(() => document.querySelector(".cm-tooltip-hover") === null, { timeout: 10000 });
  const point = await page.evaluate((number, at) => {
    const view = window.playground.view;
    const box = view.coordsAtPos(view.state.doc.line(number).from + at - 1, 1);
    return { x: (box.left + box.right) / 2 + 1, y: (box.top + box.bottom) / 2 };
  }, line, column);
  await page.mouse.move(point.x, point.y);
  await page.waitForSelector(".cm-tooltip-hover", { timeout: 10000 });
  return page.$eval(".cm-tooltip-hover", (tooltip) => tooltip.textContent);
}

/// Chooses the example `name` in the menu and waits until it is assembled.
async function choose_example(page, name) {
  const index = await page.$$eval("#examples option", (options, wanted) => options.find((option) => option.textContent === wanted)?.value, name);
  expect_true(index !== undefined, `${name} is in the examples menu`);
  await page.select("#examples", index);
  await settled(page, read_example(name));
}

/// Clicks Copy link and resolves to the link, as the clipboard (or, where
/// the clipboard is refused, the address bar) got it.
async function copy_link(page) {
  await page.evaluate(() => {
    window.history.replaceState(null, "", location.href.replace(/#.*$/, ""));
    document.getElementById("notice").textContent = "";
  });
  await page.click("#copy-link");
  await page.waitForFunction(() => window.playground.link !== null && /^(Link copied|The link is in the address bar)/.test(document.getElementById("notice").textContent), { timeout: 20000 });
  const { link, notice, address } = await page.evaluate(() => ({
    link: window.playground.link,
    notice: document.getElementById("notice").textContent,
    address: location.href,
  }));
  expect_true(new URL(link).hash.startsWith("#p="), `the program is in the fragment: ${link.slice(0, 80)}`);
  if (notice.startsWith("The link is in the address bar"))
    expect_equal(address, link, "the address bar holds the link");
  return link;
}

/// What is traced in `pane` for the cursor's line: the listing rows under a
/// highlight (their text), or the addresses of the image words under one.
async function traced_in(page, pane) {
  return page.evaluate((name) => {
    const element = document.getElementById(name);
    const marks = [...element.querySelectorAll(".trace")].map((mark) => mark.getBoundingClientRect());
    const under = (box) => marks.some((mark) => {
      const x = (box.left + box.right) / 2;
      const y = (box.top + box.bottom) / 2;
      return x >= mark.left && x <= mark.right && y >= mark.top && y <= mark.bottom;
    });
    const range = document.createRange();
    const found = [];
    if (name === "listing") {
      const text = element.firstChild.firstChild;
      let start = 0;
      for (const line of text.data.split("\n")) {
        range.setStart(text, start);
        range.setEnd(text, start + line.length);
        if (line.length > 0 && under(range.getBoundingClientRect()))
          found.push(line);
        start += line.length + 1;
      }
    } else {
      for (const row of element.querySelectorAll(".image-row")) {
        const text = row.firstChild;
        for (let word = 0; word * 5 < text.length; word++) {
          range.setStart(text, word * 5);
          range.setEnd(text, word * 5 + 4);
          if (under(range.getBoundingClientRect()))
            found.push(parseInt(row.dataset.address, 16) + word);
        }
      }
    }
    return found;
  }, pane);
}

/// The runs of four hex digits under a highlight in the image pane, in
/// order: { text, x, y } with the middle of each.
async function traced_tokens(page) {
  return page.evaluate(() => {
    const element = document.getElementById("image");
    const marks = [...element.querySelectorAll(".trace")].map((mark) => mark.getBoundingClientRect());
    const found = [];
    const range = document.createRange();
    for (const block of element.querySelectorAll(".pane-block")) {
      const text = block.firstChild;
      for (const match of text.data.matchAll(/[0-9A-F]{4}/g)) {
        range.setStart(text, match.index);
        range.setEnd(text, match.index + 4);
        const box = range.getBoundingClientRect();
        const x = (box.left + box.right) / 2;
        const y = (box.top + box.bottom) / 2;
        if (marks.some((mark) => x >= mark.left && x <= mark.right && y >= mark.top && y <= mark.bottom))
          found.push({ text: match[0], x, y });
      }
    }
    return found;
  });
}

/// The middle of listing row `row` or of the image word at `word`, in the
/// page's coordinates.
async function point_in(page, pane, { row, word }) {
  return page.evaluate((name, row, word) => {
    const element = document.getElementById(name);
    const range = document.createRange();
    if (name === "listing") {
      const text = element.firstChild.firstChild;
      const lines = text.data.split("\n");
      const start = lines.slice(0, row).reduce((sum, line) => sum + line.length + 1, 0);
      range.setStart(text, start);
      range.setEnd(text, start + 4);
    } else {
      const rows = [...element.querySelectorAll(".image-row")];
      const per_row = rows[0].textContent.length / 5;
      const text = rows[Math.floor(word / per_row)].firstChild;
      range.setStart(text, (word % per_row) * 5);
      range.setEnd(text, (word % per_row) * 5 + 4);
    }
    const box = range.getBoundingClientRect();
    return { x: (box.left + box.right) / 2, y: (box.top + box.bottom) / 2 };
  }, pane, row ?? null, word ?? null);
}

/// Clicks `button` and resolves to the file it downloads: { name, bytes }.
async function download_by(page, cdp, folder, button) {
  const done = new Promise((resolve_download, reject) => {
    let name = null;
    const timer = setTimeout(() => reject(new Error("the download did not finish")), 20000);
    cdp.once("Browser.downloadWillBegin", (event) => { name = event.suggestedFilename; });
    cdp.on("Browser.downloadProgress", function progress(event) {
      if (event.state === "completed" || event.state === "canceled") {
        cdp.off("Browser.downloadProgress", progress);
        clearTimeout(timer);
        if (event.state === "canceled")
          reject(new Error("the download was cancelled"));
        else
          resolve_download(name);
      }
    });
  });
  for (const file of readdirSync(folder))
    rmSync(join(folder, file));
  await page.click(button);
  const name = await done;
  return { name, bytes: readFileSync(join(folder, name)) };
}

/// Clicks Download and resolves to the file: { name, bytes }.
function download(page, cdp, folder) {
  return download_by(page, cdp, folder, "#download");
}

async function layout(page) {
  return page.evaluate(() => {
    const rect = (selector) => document.querySelector(selector).getBoundingClientRect().toJSON();
    const controls = [...document.querySelectorAll(".toolbar select, .toolbar input, .toolbar button, .toolbar a, .tabs button")];
    return {
      editor: rect("#editor"),
      outputs: rect(".outputs"),
      scroll_width: document.scrollingElement.scrollWidth,
      scroll_height: document.scrollingElement.scrollHeight,
      controls_right: Math.max(...controls.map((control) => control.getBoundingClientRect().right)),
    };
  });
}

main().catch((error) => {
  console.log(`browser tests: FAILED, ${error.stack}`);
  process.exit(1);
});
