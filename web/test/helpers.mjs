// What the browser tests of the playground share: the command line for
// the expected bytes, a page opened and typed into as a user would, the
// checks and their runner. Each feature's file (web/test/*.test.mjs) runs
// alone (node test/FEATURE.test.mjs from web/) or with the others in one
// browser (node test/browser_test.mjs).
//
// Settings: ASSEMBLE, DISASSEMBLE and ASSEMBLE_FORMAT, the native programs
// (default build/assemble, build/disassemble and build/assemble-format at
// the top of the tree); CHROMIUM,
// the browser; PLAYGROUND_TEST_SECONDS, the time limit of the whole run
// (default 240); PLAYGROUND_SCREENSHOTS, where the screenshots go (default
// web/dist).
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { launch_browser, serve_folder } from "./browser.mjs";

export const web = resolve(dirname(fileURLToPath(import.meta.url)), "..");
export const top = resolve(web, "..");
export const dist = join(web, "dist");
const assemble = resolve(process.env.ASSEMBLE ?? join(top, "build", "assemble"));
const disassemble = resolve(process.env.DISASSEMBLE ?? join(top, "build", "disassemble"));
const assemble_format = resolve(process.env.ASSEMBLE_FORMAT ?? join(top, "build", "assemble-format"));
export const screenshots = resolve(process.env.PLAYGROUND_SCREENSHOTS ?? dist);
const time_limit_seconds = Number(process.env.PLAYGROUND_TEST_SECONDS ?? 240);
// A source of more lines than this is pasted rather than typed in.
const typed_lines_at_most = 200;
export const formats = ["hex", "logisim", "readmemh", "mif", "coe", "bin"];
export const extensions = { hex: ".hex", logisim: ".img", readmemh: ".mem", mif: ".mif", coe: ".coe", bin: ".bin" };

export const example_files = readdirSync(join(top, "examples")).filter((name) => name.endsWith(".s")).sort();
export const read_example = (name) => readFileSync(join(top, "examples", name), "utf8");

// The two layouts the page is made for.
export const screens = [
  { name: "desktop 1280x800", viewport: { width: 1280, height: 800 } },
  { name: "phone 390x844", viewport: { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 } },
];

// ---------------------------------------------------------------------------
// The command line, for the expected bytes.

/// Runs `assemble` on `source` with the page's options and every output
/// asked for; files that a failed run does not write are null.
export function run_assemble(source, { format = "hex", warnings = false, warnings_are_errors = false, extended = false } = {}) {
  const folder = mkdtempSync(join(tmpdir(), "playground-cli-"));
  try {
    writeFileSync(join(folder, "prog.s"), source);
    const args = ["-f", format, "-o", "prog.image", "-l", "prog.lst", "-m", "prog.map"];
    if (extended)
      args.push("--extended");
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
export function run_diagnostics(source, { warnings = false, extended = false } = {}) {
  const folder = mkdtempSync(join(tmpdir(), "playground-cli-"));
  try {
    writeFileSync(join(folder, "prog.s"), source);
    const args = ["--max-errors=0", "--error-format=json", "-o", "prog.image", ...(warnings ? ["-W"] : []), ...(extended ? ["--extended"] : []), "prog.s"];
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
export function in_line_order(list) {
  return [...list].sort((a, b) => a.line - b.line || a.column - b.column);
}

/// What `disassemble` prints for a hex image.
export function run_disassemble(hex_image) {
  const folder = mkdtempSync(join(tmpdir(), "playground-cli-"));
  try {
    writeFileSync(join(folder, "prog.hex"), hex_image);
    const run = spawnSync(disassemble, ["prog.hex"], { cwd: folder, maxBuffer: 1 << 28 });
    return { status: run.status, stdout: run.stdout.toString("utf8") };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

/// What `assemble-format` prints for `source`.
export function run_format(source) {
  const run = spawnSync(assemble_format, [], { input: source, maxBuffer: 1 << 28 });
  if (run.error || run.status !== 0)
    throw run.error ?? new Error(`assemble-format: status ${run.status}`);
  return run.stdout.toString("utf8");
}

// ---------------------------------------------------------------------------
// The page.

/// Clicks into the editor. A click at the middle of a long text, which
/// lies outside the screen, may miss it, so the editor is focused too.
export async function focus_editor(page) {
  await page.click(".cm-content");
  await page.evaluate(() => window.playground.view.focus());
}

/// Replaces the editor's text by `text`, entered as text input is (the
/// browser's insertText, what typing, pasting or an input method gives),
/// and waits until the page has assembled it.
export async function type_source(page, text) {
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
export async function paste_source(page, text) {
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
export function enter_source(page, text) {
  return (text.split("\n").length > typed_lines_at_most ? paste_source : type_source)(page, text);
}

/// Waits until the editor holds `text`, the page has assembled it and the
/// language server's diagnostics, tokens and fixes of it are shown.
export async function settled(page, text) {
  await page.waitForFunction(
    (expected) => window.playground.view.state.doc.toString() === expected && !window.playground.pending
      && window.playground.assembled && window.playground.served,
    { timeout: 60000, polling: 50 },
    text,
  );
}

/// Sets the page's viewport; a change between a phone's and a desktop's
/// reloads the page, which is then waited for.
export async function set_screen(page, viewport) {
  await page.setViewport(viewport);
  await page.waitForFunction(() => window.playground?.last && window.playground.assembled && window.playground.served,
    { timeout: 30000, polling: 50 });
}

export async function set_options(page, { format = "hex", warnings = false, warnings_are_errors = false, extended = false } = {}) {
  await page.select("#format", format);
  for (const [id, wanted] of [["extended", extended], ["warnings", warnings], ["warnings-are-errors", warnings_are_errors]])
    if ((await page.$eval(`#${id}`, (box) => box.checked)) !== wanted)
      await page.click(`#${id}`);
}

/// What the page shows: the message, the panes, the marked lines (of the
/// lines on the screen, after a move to the top of the text).
export async function shown(page) {
  await page.evaluate(() => new Promise((done) => {
    window.playground.view.dispatch({ selection: { anchor: 0 }, scrollIntoView: true });
    requestAnimationFrame(() => requestAnimationFrame(done));
  }));
  return page.evaluate(async () => {
    // A pane is formed when its tab is shown: each is shown in turn, then
    // the tab that was shown before, and the focus, are given back. Its
    // blocks out of view are drawn in the tasks after.
    const tabs = [...document.querySelectorAll("[role=tab]")];
    const selected = tabs.find((tab) => tab.getAttribute("aria-selected") === "true");
    const focused = document.activeElement;
    const texts = {};
    for (const tab of tabs) {
      tab.click();
      await window.playground.panes_drawn();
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
      first_problem: document.querySelector("#problems li .go")?.textContent ?? "",
    };
  });
}

// ---------------------------------------------------------------------------
// A small runner: each check prints one line; the last line says how it went.

export class check_failed extends Error {}

export function expect_equal(actual, expected, what) {
  if (actual !== expected) {
    const show = (value) => JSON.stringify(value)?.slice(0, 400);
    throw new check_failed(`${what}:\n      expected ${show(expected)}\n      actual   ${show(actual)}`);
  }
}

export function expect_true(condition, what) {
  if (!condition)
    throw new check_failed(what);
}

/// The page shows what the command line gives for `source` and `options`:
/// the outputs of a good run, none undimmed after a failed one, and on the
/// message line the first of the diagnostics that
/// `assemble --max-errors=0 --error-format=json` gives, exactly as the
/// Problems list's first entry shows it.
export async function expect_same_as_command_line(page, source, options) {
  const expected = run_assemble(source, options);
  const got = await shown(page);
  const warnings = options.warnings || options.warnings_are_errors;
  const diagnostics = run_diagnostics(source, { warnings, extended: options.extended }).filter((item) => warnings || item.severity !== "warning");
  expect_equal(got.message, got.first_problem, "the message line shows the first problem");
  if (diagnostics.length === 0) {
    expect_equal(got.message, "", "no message");
  } else {
    const first = diagnostics[0];
    const kind = options.warnings_are_errors ? "error" : first.severity;
    expect_true(got.message.startsWith(`${kind} ${first.line}:${first.column} ${first.message}`),
      `message line for ${JSON.stringify(first)}: ${got.message}`);
  }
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

/// The page's problems, in the shape of the command line's json diagnostics.
export async function page_diagnostics(page) {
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
export async function line_title(page, line) {
  return page.evaluate((number) => {
    const view = window.playground.view;
    view.dispatch({ selection: { anchor: view.state.doc.line(number).from }, scrollIntoView: true });
    const found = [...document.querySelectorAll(".cm-content .cm-line[data-mark]")]
      .find((element) => view.state.doc.lineAt(view.posAtDOM(element)).number === number);
    return found?.title ?? "";
  }, line);
}

/// Puts the cursor at `line`, `column` (1-based) and focuses the editor.
export async function place_cursor(page, line, column) {
  await page.evaluate((number, at) => {
    const view = window.playground.view;
    view.dispatch({ selection: { anchor: view.state.doc.line(number).from + at - 1 }, scrollIntoView: true });
    view.focus();
  }, line, column);
}

/// Moves the pointer over `line`, `column` and resolves to the hover
/// tooltip's text.
export async function hover_text(page, line, column) {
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
export async function choose_example(page, name) {
  const index = await page.$$eval("#examples option", (options, wanted) => options.find((option) => option.textContent === wanted)?.value, name);
  expect_true(index !== undefined, `${name} is in the examples menu`);
  await page.select("#examples", index);
  await settled(page, read_example(name));
}

/// Clicks Copy link and resolves to the link, as the clipboard (or, where
/// the clipboard is refused, the address bar) got it.
export async function copy_link(page) {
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

/// Waits until the panes' blocks out of view are drawn (the page draws
/// them in the tasks after a pane's update).
export async function panes_drawn(page) {
  await page.evaluate(() => window.playground.panes_drawn());
}

/// What is traced in `pane` for the cursor's line: the listing rows under a
/// highlight (their text), or the addresses of the image words under one.
export async function traced_in(page, pane) {
  await panes_drawn(page);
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
export async function traced_tokens(page) {
  await panes_drawn(page);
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
export async function point_in(page, pane, { row, word }) {
  await panes_drawn(page);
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
export async function download_by(page, cdp, folder, button) {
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
export function download(page, cdp, folder) {
  return download_by(page, cdp, folder, "#download");
}

export async function layout(page) {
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

// ---------------------------------------------------------------------------
// The runner: each check prints one line; the last line says how it went.

const failures = [];
let passed = 0;

/// Runs `body`, a check named `name`, and notes how it went.
export async function check(name, body) {
  try {
    await body();
    passed++;
    console.log(`ok    ${name}`);
  } catch (error) {
    failures.push(name);
    console.log(`FAIL  ${name}\n      ${error instanceof check_failed ? error.message : error.stack}`);
  }
}

/// Opens the page in a new tab at 1280x800 and waits until it has
/// assembled its text: { page, dialogs, answer, outside_requests,
/// page_errors }. The page asks before it replaces edited text: the
/// questions are noted in `dialogs`, and answered as `answer.replace` says.
export async function open_page(context, { url = context.server.url } = {}) {
  const page = await context.browser.newPage();
  const opened = { page, dialogs: [], answer: { replace: true }, outside_requests: [], page_errors: [] };
  page.on("request", (request) => {
    const address = request.url();
    if (!address.startsWith(context.server.url) && !address.startsWith("data:") && !address.startsWith("blob:"))
      opened.outside_requests.push(address);
  });
  page.on("pageerror", (error) => opened.page_errors.push(error.message));
  page.on("dialog", async (dialog) => {
    opened.dialogs.push(dialog.message());
    await (opened.answer.replace ? dialog.accept() : dialog.dismiss());
  });
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(url, { waitUntil: "load" });
  await page.waitForFunction(() => window.playground?.last, { timeout: 30000 });
  return opened;
}

/// Runs each feature ({ name, run(context) }) on a page of its own, in one
/// browser, within the time limit; then says how it went, and exits with
/// status 1 if any check failed. `context` holds { browser, server,
/// downloads, ...open_page(context) }.
export async function run_features(features) {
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
    for (const feature of features) {
      console.log(`-- ${feature.name}`);
      const context = { browser, server, downloads };
      let opened;
      try {
        opened = await open_page(context);
      } catch (error) {
        failures.push(feature.name);
        console.log(`FAIL  ${feature.name}: the page did not open\n      ${error.stack}`);
        continue;
      }
      Object.assign(context, opened);
      await feature.run(context);
      await check(`${feature.name}: the page loaded nothing from outside its folder and raised no error`, async () => {
        expect_equal(JSON.stringify(opened.outside_requests), "[]", "requests outside the static folder");
        expect_equal(JSON.stringify(opened.page_errors), "[]", "page errors");
      });
      await opened.page.close();
    }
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

/// Runs `feature` alone when its file is the one node was started with.
export function run_when_main(meta_url, feature) {
  if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(meta_url))
    run_features([feature]).catch((error) => {
      console.log(`browser tests: FAILED, ${error.stack}`);
      process.exit(1);
    });
}
