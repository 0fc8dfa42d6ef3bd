// Browser tests of the playground. Typing into the editor: a pause before each assembly, a tab typed, the
// highlighting of each kind of token, carriage returns kept, the keys that
// leave the editor, the warning boxes.
//
//   node test/editing.test.mjs        (from web/, after npm run build)
import { join } from "node:path";
import { type_source, paste_source, settled, set_options, shown, expect_equal, expect_true, expect_same_as_command_line, check, run_when_main } from "./helpers.mjs";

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

// Pasted sources with carriage returns: a bare one stays in its line, one
// before a line feed is kept but not drawn. `drawn` counts those shown.
const carriage_return_cases = [
  { source: "halt\rbogus\rnoop\r", drawn: 3 },
  { source: "noop\nadd $t0, $t1, $t2\rjunk\nhalt\n", drawn: 1 },
  { source: "noop\r\nadd $t0, $t1, $t2\r\n\r\nhalt\r\n", drawn: 0 },
];

const feature = {
  name: "editing: typing, highlighting, carriage returns, keys",
  async run({ page }) {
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
  },
};

export default feature;
run_when_main(import.meta.url, feature);
