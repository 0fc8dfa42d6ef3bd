// Browser tests of the playground. What survives: a reload, a refused storage, the example menu's question,
// links, and a reload offline.
//
//   node test/storage.test.mjs        (from web/, after npm run build)
import { deflateRawSync } from "node:zlib";
import { serve_folder } from "./browser.mjs";
import { dist, read_example, focus_editor, type_source, paste_source, settled, set_options, shown, expect_equal, expect_true, expect_same_as_command_line, choose_example, copy_link, check, run_when_main } from "./helpers.mjs";

/// Opens `link` in a fresh browser context and, once it shows `source`
/// assembled, calls `use(page)`.
async function in_fresh_page(browser, link, source, use) {
  const context = await browser.createBrowserContext();
  try {
    const fresh = await context.newPage();
    await fresh.goto(link, { waitUntil: "load" });
    await fresh.waitForFunction(() => window.playground?.last, { timeout: 30000 });
    await settled(fresh, source);
    await use(fresh);
  } finally {
    await context.close();
  }
}

const feature = {
  name: "kept work and links",
  async run({ browser, server, page, dialogs, answer }) {
    await check("the Extended language box: the extended forms assemble with it only; it is kept by a reload and in a link", async () => {
      const source = ".equ SIZE, 4\nstart: addi $t0, $zero, SIZE*2\n.dw start+1\nbeq $t0, $t0, start\n";
      await type_source(page, source);
      await set_options(page, { extended: false, warnings: true });
      await settled(page, source);
      await expect_same_as_command_line(page, source, { warnings: true });
      expect_equal((await shown(page)).download_disabled, true, "the base language refuses it");
      await set_options(page, { extended: true, warnings: true });
      await settled(page, source);
      const { got } = await expect_same_as_command_line(page, source, { extended: true, warnings: true });
      expect_equal(got.download_disabled, false, "the extended language takes it");
      // .equ is a directive of the extended language, highlighted so.
      const equ = await page.evaluate(() => [...document.querySelectorAll(".cm-line span")].find((span) => span.textContent === ".equ")?.className ?? "");
      expect_true(equ.includes("asm-directive"), `.equ highlighted as a directive: ${equ}`);
      await page.reload({ waitUntil: "load" });
      await page.waitForFunction(() => window.playground?.last, { timeout: 30000 });
      await settled(page, source);
      expect_equal(await page.$eval("#extended", (box) => box.checked), true, "kept by a reload");
      const link = await copy_link(page);
      await set_options(page, { extended: false, warnings: true });
      await in_fresh_page(browser, link, source, async (fresh) => {
        expect_equal(await fresh.$eval("#extended", (box) => box.checked), true, "carried by the link");
        await expect_same_as_command_line(fresh, source, { extended: true, warnings: true });
      });
      await set_options(page, {});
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

    await check("a copied link, opened in a fresh page, gives the same program, settings and image", async () => {
      for (const [source, options] of [["x: la $t0, x\r\n.dw 1, 2 ; é\nhalt\n", { format: "readmemh", warnings: true }], [read_example("memory.s"), {}]]) {
        await paste_source(page, source);
        await set_options(page, options);
        await settled(page, source);
        const link = await copy_link(page);
        console.log(`      link for ${source.length} characters of source: ${link.length} characters`);
        await in_fresh_page(browser, link, source, async (fresh) => {
          await expect_same_as_command_line(fresh, source, options);
          const fragment = await fresh.evaluate(() => location.hash);
          expect_equal(fragment, "", "the fragment is dropped once opened");
        });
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
  },
};

export default feature;
run_when_main(import.meta.url, feature);
