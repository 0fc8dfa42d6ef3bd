// Browser tests of the playground. The example that fills memory: assembled, pasted, traced far down, and
// the time from a pause to the panes.
//
//   node test/largest.test.mjs        (from web/, after npm run build)
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { top, read_example, run_assemble, run_disassemble, settled, focus_editor, paste_source, set_options, shown, expect_equal, expect_true, expect_same_as_command_line, choose_example, check, run_when_main } from "./helpers.mjs";

const feature = {
  name: "the largest example",
  async run({ page }) {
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
      const chosen_ms = await page.evaluate(() => window.playground.panes_ms);
      console.log(`      ${name} (65,536 words, ${source.split("\n").length - 1} lines): from the choice to the panes ${chosen_ms.toFixed(1)} ms`
        + ` (the native assemble with -l and -m, process and files included: ${command_line_ms.toFixed(1)} ms)`);
      // Pasted in whole, as well.
      const pasted_at = Date.now();
      await paste_source(page, source);
      const pasted = await shown(page);
      console.log(`      pasted in: ${Date.now() - pasted_at} ms from the paste to the result shown`);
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
      // The worker hands over only the blocks of text that changed: a new
      // value of one word sets the text of one block of the listing and
      // one of the disassembly, and leaves the others as they were. Edits
      // that move every later line (a word more, which overfills memory,
      // then a line less) give the command line's outputs all the same.
      const edit = (change) => page.evaluate(({ line, text, remove }) => {
        const view = window.playground.view;
        const at = view.state.doc.line(line);
        view.dispatch({ changes: { from: at.from, to: remove ? at.to + 1 : at.to, insert: text } });
        return view.state.doc.toString();
      }, change);
      const expect_command_line_outputs = async (text) => {
        const { expected, got } = await expect_same_as_command_line(page, text, {});
        if (expected.status === 0)
          expect_equal(got.disassembly, run_disassemble(expected.image).stdout, "disassembly as disassemble prints it");
        return expected.status;
      };
      const tag_blocks = () => page.evaluate(() => {
        for (const id of ["listing", "disassembly"])
          for (const block of document.getElementById(id).querySelectorAll(".pane-block")) {
            block.first_text = block.firstChild;
            block.tagged = true;
          }
      });
      const blocks_set_again = () => page.evaluate(() => Object.fromEntries(["listing", "disassembly"].map((id) => {
        const blocks = [...document.getElementById(id).querySelectorAll(".pane-block")];
        return [id, { blocks: blocks.length, set_again: blocks.filter((block) => !block.tagged || block.firstChild !== block.first_text).length }];
      })));
      await shown(page);
      await tag_blocks();
      const line = 40011;
      expect_true(/^e\d+: \.dw -?\d+$/.test(source.split("\n")[line - 1]), `line ${line} is one word of data`);
      let text = await edit({ line, text: "e39999: .dw 12345" });
      await settled(page, text);
      await expect_command_line_outputs(text);
      const one_word = await blocks_set_again();
      expect_equal(JSON.stringify(Object.values(one_word).map((pane) => pane.set_again)), "[1,1]",
        `one block of each text set again: ${JSON.stringify(one_word)}`);
      const moves = [
        { line: 100, text: "halt\nnoop ; one line more" },
        { line: 4, text: "", remove: true },
        { line: 65000, text: "e64988: .dw -1 ; a comment that makes the line longer" },
      ];
      const statuses = [];
      for (const change of moves) {
        text = await edit(change);
        await settled(page, text);
        statuses.push(await expect_command_line_outputs(text));
      }
      expect_equal(JSON.stringify(statuses), "[1,0,0]", "memory overfilled, then filled again");
      // A pane is formed only while its tab is shown: after a change of
      // the last word, the hidden panes hold nothing.
      await page.click("#tab-listing");
      expect_true(source.endsWith(".dw 0\n"), "memory.s ends with a zero word");
      await paste_source(page, source.replace(/\.dw 0\n$/, ".dw 1\n"));
      const hidden = await page.evaluate(() => ["symbols", "image", "disassembly"].map((id) => document.getElementById(id).textContent.length));
      expect_equal(JSON.stringify(hidden), "[0,0,0]", "hidden panes hold no text");
      // Typing into it, a key at a time with a pause after some, showing
      // each pane in turn: the page's thread never runs a task over 50 ms
      // (the Long Tasks API), and the time from each pause to the panes is
      // printed. The first showing of a pane of a new program, and other
      // builds on this shared machine, now and then stretch one task past
      // the bound: the typing is done in three rounds, and the median round
      // (two of three) must have none.
      await page.evaluate(() => {
        window.long_tasks = [];
        new PerformanceObserver((list) => window.long_tasks.push(...list.getEntries().map((entry) => entry.duration)))
          .observe({ type: "longtask" });
      });
      await focus_editor(page);
      const rounds = [];
      for (let round = 0; round < 3; round++) {
        await page.evaluate((line) => {
          const view = window.playground.view;
          view.dispatch({ selection: { anchor: view.state.doc.line(line).to } });
          window.long_tasks = [];
        }, 30000 + round * 10000);
        for (const [pane, keys] of [["listing", "xy"], ["image", "z"], ["disassembly", "w"], ["listing", "v"]]) {
          await page.click(`#tab-${pane}`);
          await page.evaluate(() => window.playground.view.focus());
          const before = await page.evaluate(() => window.playground.assemblies);
          for (const key of keys) {
            await page.keyboard.type(key);
            await new Promise((done) => setTimeout(done, 60));
          }
          await page.waitForFunction((count) => window.playground.assemblies > count && window.playground.served && window.playground.assembled, { timeout: 20000 }, before);
          const { panes, painted, served } = await page.evaluate(() => new Promise((done) => {
            requestAnimationFrame(() => done({ panes: window.playground.panes_ms, painted: performance.now() - window.playground.paused_at, served: window.playground.served_ms }));
          }));
          if (round === 0)
            console.log(`      typed into memory.s, the ${pane} pane shown: panes updated ${panes.toFixed(1)} ms after the pause, painted by ${painted.toFixed(1)} ms; diagnostics and tokens shown by ${served.toFixed(1)} ms`);
        }
        rounds.push(await page.evaluate(() => window.long_tasks.map(Math.round)));
      }
      console.log(`      tasks over 50 ms on the page's thread while typing, in three rounds: ${JSON.stringify(rounds)}`);
      const clean_rounds = rounds.filter((tasks) => tasks.length === 0).length;
      expect_true(clean_rounds >= 2, `no task over 50 ms in two rounds of three: ${JSON.stringify(rounds)}`);
      await page.click("#tab-listing");
    });
  },
};

export default feature;
run_when_main(import.meta.url, feature);
