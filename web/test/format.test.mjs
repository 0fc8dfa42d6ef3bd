// Browser tests of the playground. The Format button and Shift+Alt+F lay
// the text out exactly as assemble-format does, and Ctrl+Z takes the
// layout back in one step.
//
//   node test/format.test.mjs        (from web/, after npm run build)
import { type_source, settled, focus_editor, expect_equal, check, run_format, run_when_main } from "./helpers.mjs";

const messy = "; sums\n  LOOP:ADD $t0,$t1,$T2 ;c\n\n\n\tbeq $t0 , $t0, LOOP\n  nop   ; kept as it is\nhalt\n";

const feature = {
  name: "formatting: the button, its keys, undo",
  async run({ page }) {
    const laid_out = run_format(messy);
    const text = () => page.evaluate(() => window.playground.view.state.doc.toString());

    await check("the button lays the text out as assemble-format does, and Ctrl+Z takes it back", async () => {
      expect_equal(laid_out === messy, false, "the source is out of the layout");
      await type_source(page, messy);
      await page.click("#format-source");
      await settled(page, laid_out);
      expect_equal(await text(), laid_out, "the text after Format");
      await page.keyboard.down("Control");
      await page.keyboard.press("z");
      await page.keyboard.up("Control");
      await settled(page, messy);
      expect_equal(await text(), messy, "the text after one Ctrl+Z");
    });

    await check("Shift+Alt+F does the same, and a laid-out text stays", async () => {
      await focus_editor(page);
      await page.keyboard.down("Shift");
      await page.keyboard.down("Alt");
      await page.keyboard.press("KeyF");
      await page.keyboard.up("Alt");
      await page.keyboard.up("Shift");
      await settled(page, laid_out);
      await page.click("#format-source");
      await settled(page, laid_out);
      expect_equal(await text(), laid_out, "the text after a second Format");
    });
  },
};

export default feature;
run_when_main(import.meta.url, feature);
