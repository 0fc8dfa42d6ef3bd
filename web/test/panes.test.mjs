// Browser tests of the playground. The output panes: the cursor's line traced to its rows and words and
// back, and the outputs kept dimmed while the text has an error.
//
//   node test/panes.test.mjs        (from web/, after npm run build)
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { tmpdir } from "node:os";
import { paste_source, read_example, run_assemble, run_disassemble, type_source, settled, set_options, shown, expect_equal, expect_true, expect_same_as_command_line, choose_example, traced_in, traced_tokens, point_in, check, run_when_main } from "./helpers.mjs";

const feature = {
  name: "the panes: traced lines and dimmed outputs",
  async run({ page }) {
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

    await check("while the text has an error, the panes keep the last good assembly, dimmed, and trace no line", async () => {
      await set_options(page, {});
      const good = read_example("sum.s");
      await choose_example(page, "sum.s");
      const expected = run_assemble(good, {});
      // An edit of the same text: a line typed at its end.
      const broken = good + "frob $t0\n";
      await page.evaluate(() => window.playground.view.focus());
      await page.keyboard.down("Control");
      await page.keyboard.press("End");
      await page.keyboard.up("Control");
      await page.keyboard.type("frob $t0\n");
      await settled(page, broken);
      const { got } = await expect_same_as_command_line(page, broken, {});
      expect_equal(got.stale, true, "dimmed");
      expect_equal(got.listing, expected.listing, "listing of the good text");
      expect_equal(got.symbol_map, expected.symbol_map, "symbol map of the good text");
      expect_equal(got.image, expected.image.toString("utf8"), "image of the good text");
      expect_equal(got.disassembly, run_disassemble(expected.image).stdout, "disassembly of the good text");
      expect_true(/last assembled/.test(got.stale_notice), `a line says where they come from: ${got.stale_notice}`);
      // The cursor's line lights no row of a dimmed pane.
      for (const pane of ["listing", "image"]) {
        await page.click(`#tab-${pane}`);
        await page.evaluate(() => {
          const view = window.playground.view;
          view.dispatch({ selection: { anchor: view.state.doc.line(3).from } });
        });
        expect_equal(JSON.stringify(await traced_in(page, pane)), "[]", `nothing traced in the dimmed ${pane}`);
      }
      await page.click("#tab-listing");
      await type_source(page, good);
      const fixed = await shown(page);
      expect_equal(JSON.stringify([fixed.stale, fixed.stale_notice]), JSON.stringify([false, ""]), "not dimmed once fixed");
    });

    await check("once the text is replaced, the panes hold nothing of the old one until the new text assembles", async () => {
      await set_options(page, {});
      const broken = "frob $t0\nhalt\n";
      // A paste over the text, and a file opened.
      const replacements = [
        ["a paste over the text", (text) => paste_source(page, text)],
      ];
      for (const [how, replace] of replacements) {
        await choose_example(page, "sum.s");
        expect_equal((await shown(page)).stale, false, `${how}: sum.s assembled`);
        await replace(broken);
        const got = await shown(page);
        const where = `${how}: ${JSON.stringify(got).slice(0, 300)}`;
        expect_equal(got.listing + got.symbol_map + got.image + got.disassembly, "", `no pane shows another text, ${where}`);
        expect_equal(got.stale, false, `nothing dimmed is left, ${where}`);
      }
      // An opened file with an error: the panes empty too.
      await choose_example(page, "sum.s");
      const input = await page.$("#open-file");
      const folder = mkdtempSync(join(tmpdir(), "playground-open-"));
      try {
        writeFileSync(join(folder, "wrong.s"), broken);
        await input.uploadFile(join(folder, "wrong.s"));
        await settled(page, broken);
      } finally {
        rmSync(folder, { recursive: true, force: true });
      }
      const opened = await shown(page);
      expect_equal(opened.listing + opened.image, "", "an opened file's error: no pane of sum.s");
    });

  },
};

export default feature;
run_when_main(import.meta.url, feature);
