// Browser tests of the playground. The bit strip under the editor: every
// instruction form, la, a data word and a pending reference, in the
// fields, order and colours of the language reference's table; and the
// same fields in the language server's hover.
//
//   node test/bits.test.mjs        (from web/, after npm run build)
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { top, type_source, set_options, set_screen, screens, place_cursor, hover_text, expect_equal, expect_true, check, run_when_main } from "./helpers.mjs";

// A line, and its words as the strip must show them: each word's hex and
// its fields as [bits, meaning]; `does` for the words of an la.
const rows = [
  { source: "add $t0, $t1, $t2", words: [["0CE8", [["000", "add"], ["0110", "$t0 = 6"], ["0111", "$t1 = 7"], ["01000", "$t2 = 8"]]]] },
  { source: "nand $ra, $sp, $pr", words: [["3FAE", [["001", "nand"], ["1111", "$ra = 15"], ["1101", "$sp = 13"], ["01110", "$pr = 14"]]]] },
  { source: "addi $t0, $t1, -1", words: [["4CFF", [["010", "addi"], ["0110", "$t0 = 6"], ["0111", "$t1 = 7"], ["11111", "-1"]]]] },
  { source: "lw $v0, 4($sp)", words: [["65A4", [["011", "lw"], ["0010", "$v0 = 2"], ["1101", "$sp = 13"], ["00100", "4"]]]] },
  { source: "sw $ra, 0($sp)", words: [["9FA0", [["100", "sw"], ["1111", "$ra = 15"], ["1101", "$sp = 13"], ["00000", "0"]]]] },
  { source: "beq $t0, $t1, 3", words: [["ACE3", [["101", "beq"], ["0110", "$t0 = 6"], ["0111", "$t1 = 7"], ["00011", "+3"]]]] },
  { source: "jalr $ra, $at", words: [["DE20", [["110", "jalr"], ["1111", "$ra = 15"], ["0001", "$at = 1"], ["00000", "0"]]]] },
  { source: "spop 3", words: [["E003", [["111", "spop"], ["0000", "$zero = 0"], ["0000", "$zero = 0"], ["00011", "code 3"]]]] },
  { source: "noop", words: [["0000", [["000", "add"], ["0000", "$zero = 0"], ["0000", "$zero = 0"], ["00000", "$zero = 0"]]]] },
  { source: "halt", words: [["E000", [["111", "spop"], ["0000", "$zero = 0"], ["0000", "$zero = 0"], ["00000", "code 0"]]]] },
  { source: ".dw -3", words: [["FFFD", [["1111111111111101", "-3"]]]] },
];

// The program whose la the strip shows, word by word: L is address 0x47.
const la_source = "la $t0, L\n" + ".dw 0\n".repeat(65) + "L: halt\n";
const la_words = [
  ["5C00", "$pr = bits 11-8 of the address", ["00000", "0 (bits 11-8 of L)"]],
  ["4C08", "r = bits 7-3 of the address", ["01000", "8 (bits 7-3 of L)"]],
  ["0CC6", "r doubled (1 of 3)", ["00110", "$t0 = 6"]],
  ["0CC6", "r doubled (2 of 3): the bits move up", ["00110", "$t0 = 6"]],
  ["0CC6", "r doubled (3 of 3): bits 7-3 in place", ["00110", "$t0 = 6"]],
  ["4CC7", "r += bits 2-0: r = bits 7-0 of the address", ["00111", "7 (bits 2-0 of L)"]],
];

/// What the strip shows for the line `line`: its words, each { hex,
/// fields: [[bits, meaning, colour]], does, text } as drawn.
async function strip_of(page, line) {
  await place_cursor(page, line, 1);
  await page.waitForFunction((number) => window.playground.bits !== undefined, { timeout: 10000 }, line);
  return page.evaluate(() => [...document.querySelectorAll("#bits .bits-word")].map((word) => ({
    hex: word.querySelector(".bits-hex").textContent,
    fields: [...word.querySelectorAll(".bits-field")].map((field) => [
      field.querySelector(".bits-bits").textContent,
      field.querySelector(".bits-meaning").textContent,
      getComputedStyle(field.querySelector(".bits-bits")).color,
      field.classList.contains("bits-waiting"),
    ]),
    does: word.querySelector(".bits-does")?.textContent ?? "",
    text: word.textContent,
  })));
}

/// The colours of the instruction word's fields, from the language
/// reference's table, in its order, as rgb().
function reference_colours() {
  const reference = readFileSync(join(top, "docs", "language.md"), "utf8");
  const row = reference.split("\n").find((line) => line.startsWith("| colour in the playground's bit strip |"));
  return [...row.matchAll(/`#([0-9a-f]{6})`/g)].map(([, hex]) => {
    const [r, g, b] = [0, 2, 4].map((at) => parseInt(hex.slice(at, at + 2), 16));
    return `rgb(${r}, ${g}, ${b})`;
  });
}

const feature = {
  name: "the bit strip",
  async run({ page }) {
    await set_options(page, {});
    const colours = reference_colours();

    await check("every instruction form and a data word, field by field, in the reference's order and colours", async () => {
      expect_equal(colours.length, 4, "four colours in the reference's table");
      await type_source(page, rows.map((row) => row.source).join("\n") + "\n");
      for (const [index, row] of rows.entries()) {
        const shown = await strip_of(page, index + 1);
        const want = row.words.map(([hex, fields]) => ({ hex, fields: fields.map(([bits, meaning]) => [bits, meaning]) }));
        expect_equal(JSON.stringify(shown.map(({ hex, fields }) => ({ hex, fields: fields.map(([bits, meaning]) => [bits, meaning]) }))),
          JSON.stringify(want), row.source);
        const drawn = shown[0].fields.map(([, , colour]) => colour);
        expect_equal(JSON.stringify(drawn), JSON.stringify(row.source.startsWith(".") ? [colours[3]] : colours), `${row.source}: colours`);
        // A screen reader reads each field's name with its bits.
        expect_true(shown[0].text.includes(row.source.startsWith(".") ? "value 15-0: " : "opcode 15-13: "), `${row.source}: field names in the text: ${shown[0].text}`);
      }
    });

    await check("the six words of la, each with what it does", async () => {
      await type_source(page, la_source);
      const shown = await strip_of(page, 1);
      expect_equal(JSON.stringify(shown.map(({ hex, does, fields }) => [hex, does, fields[3].slice(0, 2)])), JSON.stringify(la_words), "la's words");
    });

    await check("the six words of la fit the strip on a desktop and on a phone: no text cut at its edge", async () => {
      // A short label, and a long one, so that a field as well as what a
      // word does must wrap.
      const labels = ["table", "a_rather_long_label_for_the_table_of_squares"];
      for (const { label, screen } of labels.flatMap((label) => screens.map((screen) => ({ label, screen })))) {
        await type_source(page, `la $t0, ${label}\n` + ".dw 0\n".repeat(65) + `${label}: halt\n`);
        await set_screen(page, screen.viewport);
        await strip_of(page, 1);
        const seen = await page.evaluate(() => {
          const strip = document.getElementById("bits");
          const box = strip.getBoundingClientRect();
          const style = getComputedStyle(strip);
          const left = box.left + strip.clientLeft + parseFloat(style.paddingLeft);
          const right = box.left + strip.clientLeft + strip.clientWidth - parseFloat(style.paddingRight);
          // Every piece of text drawn (the names for a screen reader aside,
          // which are hidden on purpose), line by line as it wraps.
          const cut = [];
          for (const span of strip.querySelectorAll(".bits-word span:not(.bits-name):not(.bits-name *)"))
            for (const rect of span.getClientRects())
              if (rect.width > 0 && (rect.left < left - 0.5 || rect.right > right + 0.5))
                cut.push(`${span.className} "${span.textContent}": ${rect.left.toFixed(1)}-${rect.right.toFixed(1)} outside ${left.toFixed(1)}-${right.toFixed(1)}`);
          const words = [...strip.querySelectorAll(".bits-word")].map((word) => word.getBoundingClientRect());
          return {
            cut,
            sideways: strip.scrollWidth - strip.clientWidth,
            words: words.length,
            // how many words are in view without scrolling the strip
            in_view: words.filter((word) => word.top >= box.top - 0.5 && word.bottom <= box.bottom + 0.5).length,
          };
        });
        const where = `${screen.name}, la of ${label}`;
        expect_equal(seen.words, 6, `${where}: six words`);
        expect_equal(JSON.stringify(seen.cut), "[]", `${where}: text cut at the strip's edge`);
        expect_true(seen.sideways <= 0, `${where}: the strip does not scroll sideways (${seen.sideways} px)`);
        // On a desktop all six are in view, for a label of a usual length;
        // a phone's strip is three lines high and scrolls down.
        if (screen === screens[0] && label === "table")
          expect_equal(seen.in_view, 6, `${where}: the six words in view`);
      }
      await set_screen(page, screens[0].viewport);
    });

    await check("a pending reference: the low field shows the label it waits for", async () => {
      await type_source(page, "loop: beq $t0, $zero, done\nla $t1, nowhere\n");
      const branch = await strip_of(page, 1);
      expect_equal(JSON.stringify(branch[0].fields[3].slice(0, 2)), JSON.stringify(["00000", "done (not yet defined)"]), "beq's low field");
      expect_true(branch[0].fields[3][3], "marked as waiting");
      const load = await strip_of(page, 2);
      expect_equal(JSON.stringify(load.map(({ fields }) => fields[3][3])), JSON.stringify([true, true, false, false, false, true]), "la's waiting fields");
      expect_equal(load[0].fields[3][1], "nowhere (not yet defined)", "la's first low field");
    });

    await check("a line that makes no word says so", async () => {
      await type_source(page, "; a comment\nhalt\n");
      await place_cursor(page, 1, 1);
      await page.waitForFunction(() => window.playground.bits === null, { timeout: 10000 });
      expect_true(/makes no word/.test(await page.$eval("#bits", (strip) => strip.textContent)), "the strip says so");
    });

    await check("the server's hover carries the same fields as a table", async () => {
      await type_source(page, "start: addi $t0, $t1, -1\n");
      const text = await hover_text(page, 1, 9);
      for (const part of ["opcode 15-13", "low field 4-0", "010 addi", "0110 $t0 = 6", "11111 -1"])
        expect_true(text.includes(part), `hover names ${part}: ${text}`);
    });
  },
};

export default feature;
run_when_main(import.meta.url, feature);
