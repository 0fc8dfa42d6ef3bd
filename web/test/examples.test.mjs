// Browser tests of the playground. Every example in every format, and a table of errors and warnings typed in: the
// page shows and marks exactly what the command line gives.
//
//   node test/examples.test.mjs        (from web/, after npm run build)
import { formats, example_files, read_example, run_assemble, run_disassemble, enter_source, settled, set_options, shown, expect_equal, expect_same_as_command_line, check, run_when_main } from "./helpers.mjs";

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

const feature = {
  name: "the examples and the messages: as the command line",
  async run({ page }) {
    await check("the page opens with the first example assembled", async () => {
      const source = await page.evaluate(() => window.playground.view.state.doc.toString());
      expect_equal(source, read_example("example.s"), "first example in the editor");
      await expect_same_as_command_line(page, source, { warnings: true });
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
  },
};

export default feature;
run_when_main(import.meta.url, feature);
