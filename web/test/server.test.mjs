// Browser tests of the playground. What the language server answers in the editor: hover, F12, completion,
// F2 and the quick fixes.
//
//   node test/server.test.mjs        (from web/, after npm run build)
import { join } from "node:path";
import { screenshots, type_source, paste_source, settled, set_options, expect_equal, expect_true, place_cursor, hover_text, check, run_when_main } from "./helpers.mjs";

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

const feature = {
  name: "the language server: hover, F12, completion, rename, quick fixes",
  async run({ page }) {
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
  },
};

export default feature;
run_when_main(import.meta.url, feature);
