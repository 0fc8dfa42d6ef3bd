// Browser tests of the playground. The page at 1280x800 and on a phone: what fits, what scrolls, the tabs,
// and accessibility.
//
//   node test/layout.test.mjs        (from web/, after npm run build)
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { panes_drawn, set_screen, place_cursor, top, dist, screenshots, read_example, screens, type_source, paste_source, set_options, shown, expect_equal, expect_true, choose_example, layout, check, run_when_main } from "./helpers.mjs";

function with_last_line_wrong(source) {
  const lines = source.replace(/\n$/, "").split("\n");
  lines[lines.length - 1] = "frob $t0";
  return lines.join("\n") + "\n";
}

/// What keeps `page` from a screen reader or a low-sighted reader, as
/// Chromium's own accessibility tree and computed styles show it: a
/// control, tab, panel or region without a name; a page without a title
/// or language; text whose contrast with its background is below 4.5:1
/// (3:1 for large text), the level a reader needs. Each as a line.
async function accessibility_faults(page) {
  const faults = [];
  const tree = await page.accessibility.snapshot({ interestingOnly: true });
  const named_roles = new Set(["button", "textbox", "combobox", "checkbox", "tab", "tabpanel", "link", "region", "list", "listbox", "heading"]);
  (function walk(node) {
    if (named_roles.has(node.role) && !(node.name ?? "").trim() && node.role !== "list")
      faults.push(`${node.role} without a name`);
    for (const child of node.children ?? [])
      walk(child);
  })(tree);
  faults.push(...await page.evaluate(() => {
    const found = [];
    if (!document.title.trim())
      found.push("no title");
    if (!document.documentElement.lang)
      found.push("no language");
    const channel = (value) => {
      const c = value / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    };
    const luminance = ([r, g, b]) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
    const rgba = (text) => (text.match(/[\d.]+/g) ?? []).map(Number);
    const background = (element) => {
      for (let at = element; at; at = at.parentElement) {
        const colour = rgba(getComputedStyle(at).backgroundColor);
        if (colour.length === 3 || colour[3] > 0)
          return colour;
      }
      return [255, 255, 255];
    };
    for (const element of document.querySelectorAll("body *")) {
      const own_text = [...element.childNodes].some((node) => node.nodeType === Node.TEXT_NODE && node.data.trim() !== "");
      const box = element.getBoundingClientRect();
      const style = getComputedStyle(element);
      if (!own_text || box.width === 0 || box.height === 0 || style.visibility === "hidden" || style.clipPath === "inset(50%)")
        continue;
      const [l1, l2] = [luminance(rgba(style.color)), luminance(background(element))].sort((a, b) => b - a);
      const ratio = (l1 + 0.05) / (l2 + 0.05);
      const size = parseFloat(style.fontSize);
      const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
      if (ratio < (large ? 3 : 4.5))
        found.push(`contrast ${ratio.toFixed(2)} of "${element.textContent.trim().slice(0, 30)}" (${element.className || element.tagName})`);
    }
    return found;
  }));
  return faults;
}

const feature = {
  name: "layout and accessibility",
  async run({ browser, server, page }) {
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
      await set_screen(page, { width: 1280, height: 800 });
      await page.reload({ waitUntil: "load" });
      await page.waitForFunction(() => window.playground?.last, { timeout: 30000 });
      const box = await layout(page);
      expect_true(box.outputs.left >= box.editor.right, `panes beside the editor: ${JSON.stringify(box)}`);
      expect_true(box.editor.height >= 400 && box.outputs.height >= 400, "both tall enough");
      expect_true(box.scroll_width <= 1280 && box.scroll_height <= 800, "no page scroll");
      // The cursor on the first la: traced in the listing, its six words
      // in the bit strip (the README's picture).
      await page.evaluate(() => {
        const view = window.playground.view;
        view.dispatch({ selection: { anchor: view.state.doc.line(2).from } });
        view.focus();
      });
      await page.waitForFunction(() => window.playground.bits?.words.length === 6, { timeout: 10000 });
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      await page.screenshot({ path: join(screenshots, "playground-1280x800.png") });
      console.log(`      screenshot: ${join(screenshots, "playground-1280x800.png")}`);
    });

    await check("layout on a phone: one column, nothing wider than the screen", async () => {
      await set_screen(page, { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
      const box = await layout(page);
      expect_true(box.scroll_width <= 390, `no sideways scroll: ${JSON.stringify(box)}`);
      expect_true(box.outputs.top >= box.editor.bottom, "panes below the editor");
      expect_true(box.editor.height >= 200 && box.outputs.height >= 200, "both usable");
      expect_true(box.controls_right <= 390, "every control on the screen");
      await page.screenshot({ path: join(screenshots, "playground-phone.png") });
      await set_screen(page, { width: 1280, height: 800 });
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

    for (const screen of screens) {
      await check(`${screen.name}: the message is on the screen for a 21-line and a 65,536-line program, each box scrolls inside`, async () => {
        await set_screen(page, screen.viewport);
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
          expect_true(/^error \d+:\d+ /.test(got.message_text), `an error message is shown, ${where}`);
          expect_true(got.message.top >= 0 && got.message.bottom <= height && got.message.height > 0, `message on the screen, ${where}`);
          expect_true(got.page_height <= height && got.page_width <= width, `the page does not scroll, ${where}`);
          for (const box of [got.editor, got.outputs])
            expect_true(box.top >= 0 && box.bottom <= height && box.height >= 100, `editor and panes within the screen, ${where}`);
          if (lines > 1000)
            expect_true(got.editor_scrolls, `the editor scrolls inside, ${where}`);
        }
      });

      await check(`${screen.name}: the listing pane scrolls sideways to the end of a long row`, async () => {
        await set_screen(page, screen.viewport);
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
        await set_screen(page, screen.viewport);
        await set_options(page, {});
        await choose_example(page, "memory.s");
        await page.click("#tab-image");
        await panes_drawn(page);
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

      await check(`${screen.name}: every control named and all text readable, in the accessibility tree and by contrast, on the page and the language reference`, async () => {
        await set_screen(page, screen.viewport);
        // Warnings and an error, so that marked lines and the message are
        // checked too.
        await set_options(page, { warnings: true });
        await type_source(page, "noop\n.dw 1, 2, 3 ; three\nfrob\naddi $t0, $t1, -1\n");
        // The bit strip's fields are text in the tree, each with its name.
        await place_cursor(page, 4, 1);
        await page.waitForFunction(() => window.playground.bits?.line === 3, { timeout: 10000 });
        const strip = await page.accessibility.snapshot({ root: await page.$("#bits"), interestingOnly: false });
        const strip_text = [];
        (function collect(node) {
          if (node.role === "StaticText" || node.role === "text")
            strip_text.push(node.name.trim());
          for (const child of node.children ?? [])
            collect(child);
        })(strip);
        for (const part of ["opcode 15-13:", "010", "addi", "first register 12-9:", "$t0 = 6", "low field 4-0:", "11111", "-1"])
          expect_true(strip_text.includes(part), `the strip reads "${part}": ${JSON.stringify(strip_text)}`);
        const in_page = await accessibility_faults(page);
        await set_options(page, {});
        const reference = await browser.newPage();
        await reference.setViewport(screen.viewport);
        await reference.goto(server.url + "language.html", { waitUntil: "load" });
        const in_reference = await accessibility_faults(reference);
        await reference.close();
        await page.bringToFront();
        expect_equal(JSON.stringify(in_page), "[]", "page: accessibility faults");
        expect_equal(JSON.stringify(in_reference), "[]", "language reference: accessibility faults");
      });
    }

    await check("at 1280x800 the Problems list shows five problems unscrolled; at 390x844 the editor keeps twelve lines", async () => {
      await set_options(page, {});
      const source = "frob\n".repeat(7) + "la $t0, L\n";
      await set_screen(page, screens[0].viewport);
      await paste_source(page, source);
      const desktop = await page.evaluate(() => {
        const list = document.getElementById("problems");
        const box = list.getBoundingClientRect();
        const items = [...list.children].map((item) => item.getBoundingClientRect());
        return { shown: items.filter((item) => item.top >= box.top && item.bottom <= box.bottom + 0.5).length, scrolled: list.scrollTop, bottom: box.bottom };
      });
      expect_true(desktop.shown >= 5 && desktop.scrolled === 0 && desktop.bottom <= 800, `five problems in view: ${JSON.stringify(desktop)}`);
      for (const screen of screens) {
        await set_screen(page, screen.viewport);
        await place_cursor(page, 8, 1);
        await page.waitForFunction(() => window.playground.bits !== undefined, { timeout: 10000 });
        const lines = await page.evaluate(() => window.playground.view.scrollDOM.clientHeight / window.playground.view.defaultLineHeight);
        expect_true(lines >= 12, `${screen.name}: the editor shows ${lines.toFixed(1)} lines, with an la's six words in the strip`);
      }
      await set_screen(page, screens[0].viewport);
    });

    await check("opened as a file, the page says that it must be served, and how", async () => {
      const opened = await browser.newPage();
      await opened.goto("file://" + join(dist, "index.html"), { waitUntil: "load" });
      const line = await opened.$eval("#served", (element) => ({ text: element.textContent, shown: !element.hidden && element.getBoundingClientRect().height > 0 }));
      await opened.close();
      expect_true(line.shown, "the line is shown");
      const command = `python3 -m http.server --bind 127.0.0.1 -d '${dist}/' 8000`;
      expect_true(line.text.includes("must be served") && line.text.includes(command), `line: ${line.text}`);
    });
  },
};

export default feature;
run_when_main(import.meta.url, feature);
