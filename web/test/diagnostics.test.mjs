// Browser tests of the playground. The language server's diagnostics on the page: exactly those of
// assemble --max-errors=0 --error-format=json, listed, marked, clickable.
//
//   node test/diagnostics.test.mjs        (from web/, after npm run build)
import { top, run_diagnostics, type_source, paste_source, set_options, shown, expect_equal, expect_true, page_diagnostics, line_title, check, run_when_main } from "./helpers.mjs";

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

const feature = {
  name: "diagnostics: the Problems list and the marks",
  async run({ page }) {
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
          // The fixes reach the page as the server's quick fixes, on
          // request (the language server's checks apply them), not with
          // each diagnostic.
          .map(({ fixes, ...item }) => ({ ...item, end_column: Math.min(item.end_column, lines[item.line - 1].length + 1) }));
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
  },
};

export default feature;
run_when_main(import.meta.url, feature);
